; The Windows installer, built on Linux by scripts/windows-installer.sh (makensis).
; Installs for the current user (no administrator rights needed). The programs go to the
; installation folder; the program keeps its table, KONFIG.TXT and reports in its working
; folder, so the Start-menu shortcut starts it in a data folder of the user's own, which the
; uninstaller never touches.
Unicode true
; A 64-bit installer stub: the programs are 64-bit, and the stub then runs under wine64 too.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define APPNAME "PLU feltöltő"
!define DATADIR "$DOCUMENTS\PLU feltöltő"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\plufeltolto"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\PLU feltolto"
InstallDirRegKey HKCU "Software\plufeltolto" "InstallDir"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Hungarian.nlf"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "${DATADIR}"
  ; The shortcut's working folder is the output path at the time it is made.
  SetOutPath "${DATADIR}"
  CreateDirectory "$SMPROGRAMS\${APPNAME}"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk" "$INSTDIR\plufeltolto.exe"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME} eltávolítása.lnk" "$INSTDIR\uninstall.exe"
  SetOutPath "$INSTDIR"

  WriteRegStr HKCU "Software\plufeltolto" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTKEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Only the installed files by name; the folders only when nothing else is left in them.
  ; The data folder (PLU.db, KONFIG.TXT, reports) is not the installation folder and stays.
  !include "${FILELIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk"
  Delete "$SMPROGRAMS\${APPNAME}\${APPNAME} eltávolítása.lnk"
  RMDir "$SMPROGRAMS\${APPNAME}"
  DeleteRegKey HKCU "${UNINSTKEY}"
  DeleteRegKey HKCU "Software\plufeltolto"
SectionEnd
