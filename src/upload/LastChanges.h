#pragma once
// What the last successful upload sent as new or changed, kept beside the upload log so that
// labels can be printed for exactly those products later. Records as the register received
// them; removed PLUs have no label and are not kept.
#include "protocol/Record.h"

#include <QString>

#include <optional>

namespace upload {

struct UploadPreview;

inline constexpr const char* kLastChangesName = "VALTOZOTT.DAT";

// Replaces the list by the preview's new and changed records, durably. False (and nothing
// thrown) when it could not be written: the upload itself succeeded.
bool keepLastChanges(const UploadPreview& preview, const QString& dir = QStringLiteral("."));

// The list; nullopt when no successful upload left one (or it is torn).
std::optional<protocol::Memory> readLastChanges(const QString& dir = QStringLiteral("."));

// The preview's new and changed records, as the upload sends them.
protocol::Memory sentRecords(const UploadPreview& preview);

} // namespace upload
