; The Windows setup program of Morvane Desktop: a per-user install, no administrative rights.
; Built by installer/CMakeLists.txt, which defines:
;   PRODUCT, IDENTIFIER, VERSION, PUBLISHER  the program's identity
;   PROGRAM      the executable installed as morvane-desktop.exe
;   LOADER       (optional) WebView2Loader.dll, installed beside it
;   OUTFILE      the setup program to write
;   ICON, HEADER_BITMAP, WIZARD_BITMAP       pictures made from icons/
;   WEBVIEW2_PAGE  where the WebView2 runtime is downloaded (the program's own dialog links there)
;
; Flags (as the program's updater passes them):
;   /S       silent: no window at all
;   /P       passive: the progress page only, no question
;   /UPDATE  an update over an install: what the user changed (a shortcut they removed, the
;            sign-in entry) stays as it is
;   /R       start the installed program when done
;   /ARGS    the rest of the command line, exactly as it is, becomes the started program's
;
; The program folder is replaced whole or not at all: the new files go to a folder beside it,
; the old folder is renamed aside, the new one renamed into place, and the old one removed only
; then. Any failure puts the old folder back; the running program is waited for first. An update
; that fails with /R starts the version that stays, so that the program the user had runs again.
;
; The program keeps nothing in its own folder: WebView2's data (the workspace's sign-in, its
; cookies) lives in %LOCALAPPDATA%\IDENTIFIER\WebView2, which updates leave alone and the
; uninstaller removes; the preferences in the roaming folder stay.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
ManifestSupportedOS all
SetCompressor /SOLID lzma
CRCCheck on

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define EXE "morvane-desktop.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
; The running program's single-instance lock (its per-session named mutex).
!define INSTANCE_MUTEX "Local\${IDENTIFIER}.instance"
!define SYNCHRONIZE 0x00100000
; How long the program may take to end after it started this installer (tenths of a second), and
; how long files left open in the old folder may keep it from being moved aside.
!define PROGRAM_END_WAIT 300
!define FOLDER_MOVE_WAIT 100

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BITMAP}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_ABORTWARNING

Var Passive
; Whether the user may be asked anything: neither silent nor passive.
Var Asking
Var Update
Var Restart
Var ProgramArgs
Var WasInstalled
Var Staging
Var Aside
; Set when the install gave up because the program would not end: it runs still.
Var StillRunning

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessAsking
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFinishUnlessAsking
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Reads the flags from the command line as the process received it. NSIS's own copy ($CMDLINE)
; is cut at a "/D=" wherever it stands, and NSIS takes a "/S" from anywhere on the line, the
; program's own arguments after /ARGS included; so the line is read again here, the flags only up
; to /ARGS, and silence set from them alone. What follows /ARGS is already quoted by the Windows
; command-line rules for each argument, so passed on unchanged it reaches the program as the same
; arguments.
Function ReadFlags
  StrCpy $Passive 0
  StrCpy $Update 0
  StrCpy $Restart 0
  StrCpy $ProgramArgs ""
  StrCpy $R9 0  ; silent
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrLen $1 $0
  StrCpy $2 0
  ; The program's own path: up to the closing quotation mark when it starts with one, else up to
  ; the first blank.
  StrCpy $3 $0 1 $2
  ${If} $3 == '"'
    IntOp $2 $2 + 1
    ${Do}
      ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $2
      IntOp $2 $2 + 1
      ${IfThen} $3 == '"' ${|} ${ExitDo} ${|}
    ${Loop}
  ${Else}
    ${Do}
      ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $2
      ${If} $3 == " "
      ${OrIf} $3 == "$\t"
        ${ExitDo}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
  ${EndIf}
  ${Do}
    ; Blanks between arguments.
    ${Do}
      ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $2
      ${If} $3 != " "
      ${AndIf} $3 != "$\t"
        ${ExitDo}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
    ; One argument: up to a blank outside quotation marks.
    StrCpy $4 ""
    StrCpy $5 0  ; inside quotation marks
    ${Do}
      ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
      StrCpy $3 $0 1 $2
      ${If} $5 = 0
        ${If} $3 == " "
        ${OrIf} $3 == "$\t"
          ${ExitDo}
        ${EndIf}
      ${EndIf}
      ${If} $3 == '"'
        IntOp $5 1 - $5
      ${EndIf}
      StrCpy $4 "$4$3"
      IntOp $2 $2 + 1
    ${Loop}
    ${If} $4 S== "/ARGS"
      ${Do}
        ${IfThen} $2 >= $1 ${|} ${ExitDo} ${|}
        StrCpy $3 $0 1 $2
        ${If} $3 != " "
        ${AndIf} $3 != "$\t"
          ${ExitDo}
        ${EndIf}
        IntOp $2 $2 + 1
      ${Loop}
      StrCpy $ProgramArgs $0 "" $2
      ${ExitDo}
    ${ElseIf} $4 S== "/S"
      StrCpy $R9 1
    ${ElseIf} $4 S== "/P"
      StrCpy $Passive 1
    ${ElseIf} $4 S== "/UPDATE"
      StrCpy $Update 1
    ${ElseIf} $4 S== "/R"
      StrCpy $Restart 1
    ${EndIf}
  ${Loop}
  ${If} $R9 = 1
    SetSilent silent
  ${Else}
    SetSilent normal
  ${EndIf}
FunctionEnd

Function .onInit
  StrCpy $StillRunning 0
  Call ReadFlags
  SetShellVarContext current
  ; One place per user, whatever /D says: an update must find the install it replaces.
  StrCpy $INSTDIR "$LOCALAPPDATA\${PRODUCT}"
  StrCpy $Staging "$INSTDIR.new"
  StrCpy $Aside "$INSTDIR.old"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$INSTDIR\${EXE}"
    StrCpy $WasInstalled 1
  ${Else}
    StrCpy $WasInstalled 0
  ${EndIf}
  StrCpy $Asking 1
  ${If} ${Silent}
  ${OrIf} $Passive = 1
    StrCpy $Asking 0
  ${EndIf}
  ${IfThen} $Passive = 1 ${|} SetAutoClose true ${|}
FunctionEnd

Function SkipUnlessAsking
  ${If} $Asking = 0
    Abort
  ${EndIf}
FunctionEnd

; /R starts the program by itself, so the finish page with its own start box is not shown then.
Function SkipFinishUnlessAsking
  ${If} $Asking = 0
  ${OrIf} $Restart = 1
    Abort
  ${EndIf}
FunctionEnd

Function StartProgram
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${EXE}" $ProgramArgs'
FunctionEnd

; Waits for the user's running Morvane to end: after starting this installer it ends by itself.
; When it does not, the user is asked to close it, or, asked nothing, the install fails.
!macro WAIT_FOR_PROGRAM un
Function ${un}WaitForProgram
  StrCpy $R0 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p .r0'
    ${IfThen} $0 = 0 ${|} ${ExitDo} ${|}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $R0 = 0
      DetailPrint "Waiting for ${PRODUCT} to close."
    ${EndIf}
    IntOp $R0 $R0 + 1
    ${If} $R0 >= ${PROGRAM_END_WAIT}
      ${If} $Asking = 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is still running. Quit it from its settings page, then choose Retry." IDRETRY retry
        StrCpy $StillRunning 1
        Abort "${PRODUCT} is still running; nothing was changed."
        retry:
        StrCpy $R0 0
      ${Else}
        StrCpy $StillRunning 1
        Abort "${PRODUCT} is still running; nothing was changed."
      ${EndIf}
    ${EndIf}
    Sleep 100
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM ""
!insertmacro WAIT_FOR_PROGRAM "un."

; Renames $0 to $1, trying again while something (the program's process still going away, a file
; the user has open) holds a file in it. Error flag set when it never succeeds.
Function MoveFolder
  StrCpy $R0 0
  ${Do}
    ClearErrors
    Rename "$0" "$1"
    ${IfNotThen} ${Errors} ${|} ${ExitDo} ${|}
    IntOp $R0 $R0 + 1
    ${If} $R0 >= ${FOLDER_MOVE_WAIT}
      ${If} $Asking = 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "A file of ${PRODUCT} is in use. Close the programs that use it, then choose Retry." IDRETRY retry
        SetErrors
        ${ExitDo}
        retry:
        StrCpy $R0 0
      ${Else}
        SetErrors
        ${ExitDo}
      ${EndIf}
    ${EndIf}
    Sleep 100
  ${Loop}
FunctionEnd

; The Evergreen WebView2 runtime, per machine (its 32-bit registry view, where it registers) or
; per user. Without it the program shows its own dialog at every start; the installer cannot bring
; the runtime (its setup program is not bundled), so it says where to get it and goes on: asked
; nothing, it only notes it in the details.
Function CheckWebView2
  SetRegView 32
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  SetRegView 64
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 != ""
  ${AndIf} $0 != "0.0.0.0"
    Return
  ${EndIf}
  DetailPrint "The WebView2 Runtime was not found. ${PRODUCT} needs it: ${WEBVIEW2_PAGE}"
  ${If} $Asking = 1
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "Could not find the WebView2 Runtime. ${PRODUCT} needs it to run.$\n$\nOpen Microsoft's WebView2 download page now?$\n${WEBVIEW2_PAGE}" IDNO done
    ExecShell "open" "${WEBVIEW2_PAGE}"
    done:
  ${EndIf}
FunctionEnd

Section "${PRODUCT}"
  ; The new files, whole, beside the program folder (the same volume, so the renames below are
  ; atomic); leftovers of an earlier attempt first.
  RMDir /r "$Staging"
  RMDir /r "$Aside"
  ${If} ${FileExists} "$Staging\*.*"
  ${OrIf} ${FileExists} "$Aside\*.*"
    Abort "A folder left by an earlier install could not be removed; nothing was changed."
  ${EndIf}
  ClearErrors
  SetOutPath "$Staging"
  File "/oname=${EXE}" "${PROGRAM}"
!ifdef LOADER
  File "${LOADER}"
!endif
  WriteUninstaller "$Staging\${UNINSTALLER}"
  ${If} ${Errors}
    SetOutPath "$TEMP"
    RMDir /r "$Staging"
    Abort "The new files could not be written; nothing was changed."
  ${EndIf}
  ${GetSize} "$Staging" "/S=0K" $6 $7 $8

  Call WaitForProgram
  SetOutPath "$TEMP"
  ${If} ${FileExists} "$INSTDIR\*.*"
    StrCpy $0 "$INSTDIR"
    StrCpy $1 "$Aside"
    Call MoveFolder
    ${If} ${Errors}
      RMDir /r "$Staging"
      Abort "A file of ${PRODUCT} is in use; the installed version was kept."
    ${EndIf}
  ${EndIf}
  StrCpy $0 "$Staging"
  StrCpy $1 "$INSTDIR"
  Call MoveFolder
  ${If} ${Errors}
    ; The old folder back in its place, as it was.
    Rename "$Aside" "$INSTDIR"
    RMDir /r "$Staging"
    Abort "The new files could not be put in place; the installed version was kept."
  ${EndIf}
  ; Gone now, or at the next install if something still holds it.
  RMDir /r "$Aside"
  SetOutPath "$INSTDIR"

  ; An update keeps what the user chose: a shortcut they removed stays removed.
  ${If} $Update = 0
  ${OrIf} $WasInstalled = 0
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $6
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  Call CheckWebView2
SectionEnd

Function .onInstSuccess
  ${If} $Restart = 1
    Call StartProgram
  ${EndIf}
FunctionEnd

; The program started this update and ended; the version that stays is started again once that
; program is gone, unless it never went.
Function .onInstFailed
  ${If} $Restart <> 1
  ${OrIf} $StillRunning = 1
  ${OrIfNot} ${FileExists} "$INSTDIR\${EXE}"
    Return
  ${EndIf}
  StrCpy $R0 0
  ${Do}
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${INSTANCE_MUTEX}") p .r0'
    ${IfThen} $0 = 0 ${|} ${ExitDo} ${|}
    System::Call 'kernel32::CloseHandle(p r0)'
    IntOp $R0 $R0 + 1
    ${IfThen} $R0 >= ${PROGRAM_END_WAIT} ${|} Return ${|}
    Sleep 100
  ${Loop}
  Call StartProgram
FunctionEnd

Function un.onInit
  SetShellVarContext current
  StrCpy $Passive 0
  StrCpy $Asking 1
  ${IfThen} ${Silent} ${|} StrCpy $Asking 0 ${|}
FunctionEnd

Section "Uninstall"
  Call un.WaitForProgram
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The whole folder only where this installer puts it; anywhere else, only its own files.
  ${If} "$INSTDIR" == "$LOCALAPPDATA\${PRODUCT}"
    RMDir /r "$INSTDIR"
    RMDir /r "$INSTDIR.new"
    RMDir /r "$INSTDIR.old"
  ${Else}
    Delete "$INSTDIR\${EXE}"
    Delete "$INSTDIR\WebView2Loader.dll"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
  ${EndIf}
  ; What WebView2 made for the program: the workspace's sign-in and cookies go with it. The
  ; folder above it goes too once nothing else is in it.
  RMDir /r "$LOCALAPPDATA\${IDENTIFIER}\WebView2"
  RMDir "$LOCALAPPDATA\${IDENTIFIER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The sign-in entry, in whichever hive the program wrote it (the machine's only where this user
  ; may change it), and its approval value. The preferences in the roaming folder stay.
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${PRODUCT}"
  DeleteRegValue HKLM "${RUN_KEY}" "${PRODUCT}"
  DeleteRegValue HKLM "${APPROVED_KEY}" "${PRODUCT}"
SectionEnd
