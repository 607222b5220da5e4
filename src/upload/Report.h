#pragma once
// Reading the transfer library's report RAPORT.TXT (no window involved).
#include <QString>

namespace upload {

inline constexpr const char* kReportFileName = "RAPORT.TXT";
inline constexpr const char* kOldReportFileName = "RAPORT.BAK";

struct Outcome {
    QString text; // what the information window shows
    bool success = false;
};

// The report's verdict: second line, second character "0" -> "Sikeres feltöltés!";
// any other -> "Hiba!", CR and the second line; a report that is missing, unreadable, of one
// line or with an empty second line -> "Az  RAPORT.TXT file nem nyitható meg!".
Outcome uzenet(const QString& reportFile = QString::fromLatin1(kReportFileName));

// Moves an earlier RAPORT.TXT to RAPORT.BAK before the library is called, so that a library
// that leaves no report cannot show the previous upload's outcome again. Throws common::Error
// (Hungarian text) when an existing report cannot be moved; nothing is called then.
void setAsideOldReport();

} // namespace upload
