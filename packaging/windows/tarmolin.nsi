; Tarmolin for one user: no administrator rights; it writes only into the
; user's own profile (and into the folder the user picks instead, if any).
;
;   makensis -INPUTCHARSET UTF8 -DARCH=win32|win64 -DVERSION=2.0
;            -DSRCDIR=<folder with tarmolin.exe, h.dat, README.txt, LICENSE.txt,
;                      tarmolin.ico>
;            -DOUTFILE=<installer.exe> tarmolin.nsi
;
; Installs into %LOCALAPPDATA%\Programs\Tarmolin: the program, its icon
; head h.dat, README.txt, LICENSE.txt, the application icon tarmolin.ico and
; uninstall.exe; a Start-menu shortcut with that icon; the uninstall entry
; under HKCU; and, unless turned off, the autostart value
; HKCU\...\Run "Tarmolin".
;
; Silent use:  setup.exe /S [/AUTOSTART=0|1] [/D=<folder>]
;              uninstall.exe /S
;
; The uninstaller closes a running Tarmolin only when that process runs
; the installed tarmolin.exe, by posting WM_CLOSE to its hidden main window
; (the program's own clean shut-down), and removes exactly what was
; installed. A Run value or shortcut that names another copy is left alone.

!macro REQUIRE name
  !ifndef ${name}
    !error "define ${name} (see the head of this file)"
  !endif
!macroend
!insertmacro REQUIRE ARCH
!insertmacro REQUIRE VERSION
!insertmacro REQUIRE SRCDIR
!insertmacro REQUIRE OUTFILE

!if "${ARCH}" == "win64"
  ; The 64-bit program needs a 64-bit Windows; a 64-bit installer says so
  ; by not starting anywhere else.
  Target amd64-unicode
!else if "${ARCH}" == "win32"
  Target x86-unicode
!else
  !error "ARCH must be win32 or win64"
!endif

!define APP "Tarmolin"
!define EXE "tarmolin.exe"
!define UNINSTALLER "uninstall.exe"
; The class of the program's hidden main window (platform/win32).
!define MAIN_CLASS "TarmolinMain"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINST_PARENT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define UNINST_KEY "${UNINST_PARENT}\${APP}"
; How long a closing Tarmolin may take before we give up, ms.
!define CLOSE_TIMEOUT 10000

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
ManifestDPIAware true
BrandingText "${APP}"
SetCompressor /SOLID lzma
InstallDir "$LOCALAPPDATA\Programs\${APP}"
; A reinstall goes where the previous one went.
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

Var ClosedRunning   ; 1 when this installer closed the installed copy
Var CreatedRoot     ; the outermost folder of $INSTDIR this install creates

; The application icon. The program keeps its own in its resources: that
; is the first tray icon, shown until the first count is drawn.
!define APPICON "tarmolin.ico"
!define MUI_ICON "${SRCDIR}\${APPICON}"
!define MUI_UNICON "${SRCDIR}\${APPICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
; Windows 10 and 11 put a new icon in the hidden part of the notification
; area, where a new user would never see it.
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_TEXT_LARGE
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: it is the fallback for every language not listed.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Polish"

LangString SecMainName ${LANG_ENGLISH} "Tarmolin"
LangString SecMainName ${LANG_POLISH} "Tarmolin"
LangString SecAutostartName ${LANG_ENGLISH} "Start with Windows"
LangString SecAutostartName ${LANG_POLISH} "Uruchamiaj razem z Windows"
LangString MsgCannotClose ${LANG_ENGLISH} "Tarmolin is running and did not close. Close it from its tray icon's menu (Zamknij program) and try again."
LangString MsgCannotClose ${LANG_POLISH} "Tarmolin jest uruchomiony i nie dał się zamknąć. Zamknij go z menu ikony (Zamknij program) i spróbuj ponownie."
LangString MsgBadSwitch ${LANG_ENGLISH} "/AUTOSTART takes 0 or 1."
LangString MsgBadSwitch ${LANG_POLISH} "/AUTOSTART przyjmuje wartość 0 lub 1."
LangString MsgLeftOver ${LANG_ENGLISH} "Some files could not be removed from $INSTDIR."
LangString MsgLeftOver ${LANG_POLISH} "Nie udało się usunąć części plików z $INSTDIR."
LangString FinishText ${LANG_ENGLISH} "Tarmolin has been installed.$\r$\n$\r$\nWindows 10 and 11 hide a new icon behind the arrow (^) next to the clock: to keep the count in view, drag its icon from there onto the taskbar."
LangString FinishText ${LANG_POLISH} "Tarmolin został zainstalowany.$\r$\n$\r$\nWindows 10 i 11 chowają nową ikonę pod strzałką (^) obok zegara: aby licznik był zawsze widoczny, przeciągnij jego ikonę stamtąd na pasek zadań."

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APP}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${APP}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APP} ${VERSION} setup (${ARCH})"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${APP}"

; CloseInstalled: posts WM_CLOSE to every Tarmolin main window whose
; process runs $INSTDIR\tarmolin.exe and waits for that process to end.
; Other copies (a zip unpacked elsewhere, another install) keep running.
; Sets $0 to the number closed, or to -1 when one did not end in time.
!macro CLOSE_INSTALLED prefix
; The long form of the path on the stack, or the path itself when it has
; none (a file that does not exist).
Function ${prefix}LongPath
  Exch $0
  Push $1
  Push $2
  System::Call 'kernel32::GetLongPathNameW(w r0, w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
  ${If} $2 <> 0
    StrCpy $0 $1
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Function ${prefix}CloseInstalled
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $6 0
  StrCpy $1 0
  ${Do}
    FindWindow $1 "${MAIN_CLASS}" "" 0 $1
    ${If} $1 == 0
      ${Break}
    ${EndIf}
    StrCpy $2 0
    System::Call 'user32::GetWindowThreadProcessId(p r1, *i .r2)'
    ; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION: enough to read the
    ; image path and to wait, not to interfere.
    System::Call 'kernel32::OpenProcess(i 0x00101000, i 0, i r2) p .r3'
    ${If} $3 P<> 0
      StrCpy $4 ""
      System::Call 'kernel32::QueryFullProcessImageNameW(p r3, i 0, w .r4, *i ${NSIS_MAX_STRLEN})'
      ; Compared as long paths, case-insensitively (StrCmp ignores case).
      Push $4
      Call ${prefix}LongPath
      Pop $4
      Push "$INSTDIR\${EXE}"
      Call ${prefix}LongPath
      Pop $5
      ${If} $4 == $5
        System::Call 'user32::PostMessageW(p r1, i 0x0010, p 0, p 0)'
        System::Call 'kernel32::WaitForSingleObject(p r3, i ${CLOSE_TIMEOUT}) i .r0'
        System::Call 'kernel32::CloseHandle(p r3)'
        ${If} $0 != 0
          StrCpy $6 -1
          ${Break}
        ${EndIf}
        IntOp $6 $6 + 1
        ; That window is gone: search again from the start.
        StrCpy $1 0
        ${Continue}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r3)'
    ${EndIf}
  ${Loop}
  StrCpy $0 $6
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
FunctionEnd
!macroend
!insertmacro CLOSE_INSTALLED ""
!insertmacro CLOSE_INSTALLED "un."

; Sets $0 to 1 when HKCU\<subkey> does not exist yet.
!macro KEY_IS_NEW subkey
  ClearErrors
  EnumRegKey $0 HKCU "${subkey}" 0
  ${If} ${Errors}
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
!macroend

; Removes HKCU\<subkey> when the uninstall entry records (under <record>)
; that this install created it, and only while nothing else is in it.
!macro REMOVE_KEY_WE_MADE subkey record
  ReadRegDWORD $0 HKCU "${UNINST_KEY}" "${record}"
  ${If} $0 == 1
    DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${subkey}"
  ${EndIf}
!macroend

; Sets $0 to 1 when the Run value is the one this install writes.
!macro RUN_VALUE_IS_OURS
  ReadRegStr $0 HKCU "${RUN_KEY}" "${APP}"
  ${If} $0 == '"$INSTDIR\${EXE}"'
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
!macroend


Section "$(SecMainName)" SecMain
  SectionIn RO
  ; A running copy holds tarmolin.exe open; only the installed one is ours
  ; to close.
  Call CloseInstalled
  ${If} $0 < 0
    MessageBox MB_ICONSTOP "$(MsgCannotClose)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}
  StrCpy $ClosedRunning 0
  ${If} $0 > 0
    StrCpy $ClosedRunning 1
  ${EndIf}

  ; Folders above $INSTDIR that this install creates are its own to
  ; remove again (%LOCALAPPDATA%\Programs need not exist yet).
  StrCpy $CreatedRoot ""
  StrCpy $1 "$INSTDIR"
  ${Do}
    ${If} $1 == ""
    ${OrIf} ${FileExists} "$1\*.*"
      ${Break}
    ${EndIf}
    StrCpy $CreatedRoot $1
    ${GetParent} $1 $1
  ${Loop}
  ReadRegStr $2 HKCU "${UNINST_KEY}" "InstallLocation"

  !insertmacro KEY_IS_NEW "${UNINST_PARENT}"
  StrCpy $R3 $0

  SetOutPath "$INSTDIR"
  File "${SRCDIR}\${EXE}"
  File "${SRCDIR}\h.dat"
  File "${SRCDIR}\README.txt"
  File "${SRCDIR}\LICENSE.txt"
  File "${SRCDIR}\${APPICON}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${APPICON}" 0

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${APP}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${APPICON}"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  ${If} $2 != $INSTDIR
    ; A record left by an install elsewhere says nothing about this one.
    DeleteRegValue HKCU "${UNINST_KEY}" "CreatedFolder"
  ${EndIf}
  ${If} $CreatedRoot != ""
  ${AndIf} $CreatedRoot != $INSTDIR
    WriteRegStr HKCU "${UNINST_KEY}" "CreatedFolder" $CreatedRoot
  ${EndIf}
  ; Likewise the key that holds the uninstall entries (absent in a new
  ; profile): the uninstaller removes it again if it is left empty.
  ${If} $R3 == 1
    WriteRegDWORD HKCU "${UNINST_KEY}" "CreatedParentKey" 1
  ${EndIf}
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  IntFmt $1 "0x%08X" $1
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $1
SectionEnd

Section "$(SecAutostartName)" SecAutostart
  !insertmacro KEY_IS_NEW "${RUN_KEY}"
  ${If} $0 == 1
    WriteRegDWORD HKCU "${UNINST_KEY}" "CreatedRunKey" 1
  ${EndIf}
  WriteRegStr HKCU "${RUN_KEY}" "${APP}" '"$INSTDIR\${EXE}"'
SectionEnd

Section "-Finish"
  ; Autostart turned off on a reinstall: our own earlier value goes.
  ${IfNot} ${SectionIsSelected} ${SecAutostart}
    !insertmacro RUN_VALUE_IS_OURS
    ${If} $0 == 1
      DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
      !insertmacro REMOVE_KEY_WE_MADE "${RUN_KEY}" "CreatedRunKey"
      DeleteRegValue HKCU "${UNINST_KEY}" "CreatedRunKey"
    ${EndIf}
  ${EndIf}
  ; An update must not leave the counter gone from the tray. The finish
  ; page offers to start it otherwise.
  ${If} $ClosedRunning == 1
  ${AndIf} ${Silent}
    Exec '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

; After the sections: it names one of them.
Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AUTOSTART=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == "0"
      !insertmacro UnselectSection ${SecAutostart}
    ${ElseIf} $R1 == "1"
      !insertmacro SelectSection ${SecAutostart}
    ${Else}
      MessageBox MB_ICONSTOP "$(MsgBadSwitch)" /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CloseInstalled
  ${If} $0 < 0
    MessageBox MB_ICONSTOP "$(MsgCannotClose)" /SD IDOK
    SetErrorLevel 2
    Abort
  ${EndIf}

  !insertmacro RUN_VALUE_IS_OURS
  ${If} $0 == 1
    DeleteRegValue HKCU "${RUN_KEY}" "${APP}"
    !insertmacro REMOVE_KEY_WE_MADE "${RUN_KEY}" "CreatedRunKey"
  ${EndIf}

  ; The shortcut and the uninstall entry belong to this install unless a
  ; later install into another folder has taken them over.
  ReadRegStr $1 HKCU "${UNINST_KEY}" "InstallLocation"
  ReadRegStr $3 HKCU "${UNINST_KEY}" "CreatedFolder"
  ${If} $1 == ""
  ${OrIf} $1 == $INSTDIR
    Delete "$SMPROGRAMS\${APP}.lnk"
  ${EndIf}

  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\h.dat"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${APPICON}"
  Delete "$INSTDIR\${UNINSTALLER}"

  ${If} ${FileExists} "$INSTDIR\${EXE}"
  ${OrIf} ${FileExists} "$INSTDIR\h.dat"
    ; Keep the uninstall entry so that it can be run again.
    MessageBox MB_ICONEXCLAMATION "$(MsgLeftOver)" /SD IDOK
    SetErrorLevel 2
  ${Else}
    ${If} $1 == $INSTDIR
      ReadRegDWORD $2 HKCU "${UNINST_KEY}" "CreatedParentKey"
      DeleteRegKey HKCU "${UNINST_KEY}"
      ${If} $2 == 1
        DeleteRegKey /ifnosubkeys /ifnovalues HKCU "${UNINST_PARENT}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ; Only when empty: whatever else the user keeps there stays. The same
  ; for the folders above it that the install created, and no further.
  RMDir "$INSTDIR"
  ${If} $1 == $INSTDIR
  ${AndIf} $3 != ""
    ; Only a folder that really lies above $INSTDIR.
    StrLen $4 "$3\"
    StrCpy $5 "$INSTDIR" $4
    ${If} $5 == "$3\"
      StrLen $6 $3
      StrCpy $2 "$INSTDIR"
      ${Do}
        ${GetParent} $2 $2
        StrLen $5 $2
        ${If} $5 < $6
          ${Break}
        ${EndIf}
        RMDir $2
      ${Loop}
    ${EndIf}
  ${EndIf}
SectionEnd
