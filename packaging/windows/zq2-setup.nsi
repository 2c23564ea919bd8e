; The Windows setup: the VST3 bundle into the folder every VST3 host scans,
; the manual and an uninstaller registered with Windows' Apps list.
;
;   makensis -DVERSION=1.2.3 -DBUNDLE=<ZQ-2.vst3> -DMANUAL=<manual.html>
;            -DLICENSE=<LICENSE> -DOUTFILE=<setup.exe> zq2-setup.nsi
;
; The setup is a 64-bit program like the plug-in: 32-bit Windows, where no
; host could load the plug-in, refuses to start it.

!ifndef VERSION | BUNDLE | MANUAL | LICENSE | OUTFILE
  !error "VERSION, BUNDLE, MANUAL, LICENSE and OUTFILE must be defined"
!endif

Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!include FileFunc.nsh
!include MUI2.nsh

!define PRODUCT "ZQ-2"
!define PUBLISHER "Vesk Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The bundle's place is fixed by the VST3 convention, so it is no choice of
; the user's; $INSTDIR holds only the manual and the uninstaller.
!define VST3_DIR "$COMMONFILES64\VST3\${PRODUCT}.vst3"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PUBLISHER}\${PRODUCT}"
BrandingText "${PUBLISHER} ${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}, GNU GPL version 3 or later"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\Manual.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Open the manual"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetRegView 64
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Install"
    SetShellVarContext all

    ; A bundle left by an earlier version goes first: no stale file stays.
    RMDir /r "${VST3_DIR}"
    SetOutPath "$COMMONFILES64\VST3"
    File /r "${BUNDLE}"

    SetOutPath "$INSTDIR"
    File "/oname=Manual.html" "${MANUAL}"
    File "/oname=LICENSE.txt" "${LICENSE}"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    CreateDirectory "$SMPROGRAMS\${PUBLISHER}"
    CreateShortCut "$SMPROGRAMS\${PUBLISHER}\${PRODUCT} Manual.lnk" "$INSTDIR\Manual.html"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; Windows shows this size (KiB) in its Apps list.
    ${GetSize} "${VST3_DIR}" "/S=0K" $0 $1 $2
    ${GetSize} "$INSTDIR" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext all

    ; The bundle folder is entirely ours. Each user's own settings
    ; (%APPDATA%\Vesk Audio) stay: they are not ours to remove.
    RMDir /r "${VST3_DIR}"
    RMDir "$COMMONFILES64\VST3"

    Delete "$SMPROGRAMS\${PUBLISHER}\${PRODUCT} Manual.lnk"
    RMDir "$SMPROGRAMS\${PUBLISHER}"

    Delete "$INSTDIR\Manual.html"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$PROGRAMFILES64\${PUBLISHER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
