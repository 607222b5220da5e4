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

!include "FileFunc.nsh"

!define APPNAME "PLU feltöltő"
!define PUBLISHER "A PLU feltöltő fejlesztői"
; The window program holds this mutex while it runs (common::announceRunningProgram).
!define RUNNING_MUTEX "plufeltolto-fut"
!define DATADIR "$DOCUMENTS\PLU feltöltő"
!define UNINSTKEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\plufeltolto"

Name "${APPNAME} ${VERSION}"
Icon "${ICON}"
UninstallIcon "${ICON}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\PLU feltolto"
InstallDirRegKey HKCU "Software\plufeltolto" "InstallDir"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Hungarian.nlf"
; The setup program's version resource (Properties, Details), from the project's version.
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "FileDescription" "${APPNAME} telepítő"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_HUNGARIAN} "LegalCopyright" "${PUBLISHER}"

; Files of a running copy cannot be replaced (nor removed): ask to close it first. Silent runs
; give up at once.
!macro CHECK_RUNNING un
Function ${un}checkRunning
  check:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    IntPtrCmp $0 0 free
    System::Call 'kernel32::CloseHandle(p r0)'
    ; The buttons' captions are the system's own: the text names none.
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "A ${APPNAME} fut. Zárja be a programot, majd próbálja újra!" /SD IDCANCEL IDRETRY check
    SetErrorLevel 3
    Quit
  free:
FunctionEnd
!macroend
!insertmacro CHECK_RUNNING ""
!insertmacro CHECK_RUNNING "un."

Function .onInit
  Call checkRunning
FunctionEnd

Function un.onInit
  Call un.checkRunning
FunctionEnd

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
  ; The program's own data folder option names the same folder (Documents\PLU feltöltő).
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk" "$INSTDIR\plufeltolto.exe" "--data-folder"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME} eltávolítása.lnk" "$INSTDIR\uninstall.exe"
  SetOutPath "$INSTDIR"

  WriteRegStr HKCU "Software\plufeltolto" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTKEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTKEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTKEY}" "DisplayIcon" '"$INSTDIR\plufeltolto.exe",0'
  WriteRegStr HKCU "${UNINSTKEY}" "InstallLocation" "$INSTDIR"
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTKEY}" "EstimatedSize" $0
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
