; The per-user Windows installer. Built by make-installer, which passes the identity file
; (IDENTITY), the program (APP_EXE), the output (OUTFILE), where to put a copy of the
; uninstaller (UNINSTALLER_COPY) and, when signing, SIGN_COMMAND.
Unicode true
Target amd64-unicode
!include "${IDENTITY}"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "WordFunc.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; No administrator rights: everything goes into the user's own folders and registry hive.
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
SetCompressor /SOLID lzma
ManifestDPIAware true
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
; Two builds of one commit must give the same bytes: no build-time file dates in the data.
SetDateSave off

; Exit codes of a run that changed nothing (NSIS itself uses 1 for a cancel and 2 for an abort).
!define EXIT_CLIENT_RUNNING 3
!define EXIT_NEWER_INSTALLED 4
!define EXIT_PREVIOUS_UNINSTALL_FAILED 5
; How long a silent run waits for a running client to end before it gives up.
!define CLIENT_WAIT_SECONDS 20

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define UNINSTALLER "uninstall.exe"
; Where the stable WebView2 runtime registers itself for the loader and for installers.
!define WEBVIEW2_GUID "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/en-us/microsoft-edge/webview2"

VIProductVersion "${VERSION_4}"
VIFileVersion "${VERSION_4}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${LEGAL_NOTICE}"

!ifdef SIGN_COMMAND
  ; Both images are signed as makensis writes them (%1 is the file).
  !finalize '${SIGN_COMMAND} "%1"' = 0
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
!endif
; The uninstaller exactly as the installer will write it, for the reproducibility check and
; the release's own tests; after the signature, so that the copy is the signed image.
!uninstfinalize 'cp "%1" "${UNINSTALLER_COPY}"' = 0

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\quillory.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_COMPONENTSPAGE_TEXT_TOP "${PRODUCT} will be removed from this computer. Your sign-in and what the app stored are kept unless you tick the box below."
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The web view's data: the user's signed-in session and what the page stored.
!define DATA_FOLDER "$LOCALAPPDATA\${IDENTIFIER}"

!macro WebView2Registered ROOT KEY
  ReadRegStr $1 ${ROOT} "${KEY}\ClientState\${WEBVIEW2_GUID}" "EBWebView"
  ReadRegStr $2 ${ROOT} "${KEY}\Clients\${WEBVIEW2_GUID}" "pv"
  ; An empty or 0.0.0.0 version is what an uninstalled runtime leaves behind.
  ${If} $1 != ""
    StrCpy $0 1
  ${ElseIf} $2 != ""
  ${AndIf} $2 != "0.0.0.0"
    StrCpy $0 1
  ${EndIf}
!macroend

Function FindWebView2
  ; Out: $0 = 1 when a runtime is registered for the machine or for this user. The runtime
  ; registers in the 32-bit view, which is where the loader looks too.
  StrCpy $0 0
  SetRegView 32
  !insertmacro WebView2Registered HKLM "SOFTWARE\Microsoft\EdgeUpdate"
  !insertmacro WebView2Registered HKCU "Software\Microsoft\EdgeUpdate"
  SetRegView 64
FunctionEnd

; Out: $0 = 1 while a program runs from FOLDER\quillory.exe. Windows does not let a file be
; opened for writing while it is the image of a running process, which is also what would
; make replacing or deleting it fail.
!macro ClientRunningIn UN
Function ${UN}ClientRunningIn
  Exch $1
  Push $2
  StrCpy $0 0
  ${If} ${FileExists} "$1\quillory.exe"
    ClearErrors
    FileOpen $2 "$1\quillory.exe" a
    ${If} ${Errors}
      StrCpy $0 1
    ${Else}
      FileClose $2
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro ClientRunningIn ""
!insertmacro ClientRunningIn "un."

; Returns once no client runs from FOLDER. Through the wizard it asks the user to close the
; client (Retry) or to stop (Cancel); silently it waits up to CLIENT_WAIT_SECONDS. Either
; way, giving up ends the run with EXIT_CLIENT_RUNNING before any file is touched.
!macro WaitForClient UN
Function ${UN}WaitForClient
  Exch $3
  Push $0
  Push $4
  StrCpy $4 0
  ${Do}
    Push $3
    Call ${UN}ClientRunningIn
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      ${If} $4 >= ${CLIENT_WAIT_SECONDS}
        SetErrorLevel ${EXIT_CLIENT_RUNNING}
        Quit
      ${EndIf}
      Sleep 1000
      IntOp $4 $4 + 1
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running. Close it, then choose Retry to go on." IDRETRY retry
      SetErrorLevel ${EXIT_CLIENT_RUNNING}
      Quit
      retry:
    ${EndIf}
  ${Loop}
  Pop $4
  Pop $0
  Pop $3
FunctionEnd
!macroend
!insertmacro WaitForClient ""
!insertmacro WaitForClient "un."

Function .onInit
  ; An upgrade goes where the installed version is, and an older version never replaces a
  ; newer one: the user would silently lose what the newer one brought.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
    StrCpy $INSTDIR $0
  ${EndIf}
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
  ${If} $0 != ""
    ${VersionCompare} "$0" "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} $0 is installed, which is newer than this version (${VERSION}).$\r$\n$\r$\nTo go back to ${VERSION}, uninstall ${PRODUCT} first." /SD IDOK
      SetErrorLevel ${EXIT_NEWER_INSTALLED}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; Removes the installed version with its own uninstaller, which knows its files, before
; this version's files go in; the user's data folder stays (a silent uninstall keeps it).
Function RemovePreviousVersion
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\${UNINSTALLER}"
    Return
  ${EndIf}
  ${If} $0 != $INSTDIR
    Push $0
    Call WaitForClient
  ${EndIf}
  ; _?= runs it in place and makes ExecWait wait for the removal itself.
  ClearErrors
  ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
  ${If} ${Errors}
  ${OrIf} $1 != 0
    MessageBox MB_OK|MB_ICONSTOP "The installed version of ${PRODUCT} in $0 could not be removed (exit code $1). Nothing was changed." /SD IDOK
    SetErrorLevel ${EXIT_PREVIOUS_UNINSTALL_FAILED}
    Quit
  ${EndIf}
  ; Run in place, the uninstaller cannot delete itself.
  Delete "$0\${UNINSTALLER}"
  RMDir "$0"
FunctionEnd

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current
  Push $INSTDIR
  Call WaitForClient
  Call RemovePreviousVersion
  SetOutPath "$INSTDIR"
  File "/oname=quillory.exe" "${APP_EXE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\quillory.exe" "" "$INSTDIR\quillory.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quillory.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${WEB_ADDRESS}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ; The program cannot show anything without the runtime; installing still goes on, and a
  ; silent install takes the default answer without showing the question.
  Call FindWebView2
  ${If} $0 == 0
    MessageBox MB_YESNO|MB_ICONEXCLAMATION "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which was not found on this computer.$\r$\n$\r$\nOpen its download page now?" /SD IDNO IDNO webview2_done
    ExecShell "open" "${WEBVIEW2_DOWNLOAD}"
    webview2_done:
  ${EndIf}
SectionEnd

Section "un.${PRODUCT}" UnSecProgram
  SectionIn RO
  SetShellVarContext current
  Push $INSTDIR
  Call un.WaitForClient
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\quillory.exe"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.Sign-in and app data" UnSecData
  RMDir /r "${DATA_FOLDER}"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecData} "Deletes ${DATA_FOLDER}: you will have to sign in again."
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  ; A silent uninstall keeps the data as well, unless asked with /REMOVEDATA.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecData}
  ${EndIf}
FunctionEnd
