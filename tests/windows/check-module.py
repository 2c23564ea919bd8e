#!/usr/bin/env python3
"""Reads the built Windows module with objdump, as a release check would:
it imports only Windows system DLLs (no MinGW runtime beside it), exports
the VST3 entry points, and carries the version resource's five strings.

    check-module.py <x86_64-w64-mingw32-objdump> <ZQ-2.vst3 DLL>
"""
import re
import subprocess
import sys

# DLLs every Windows installation has.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll", "gdi32.dll",
    "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll",
    "rpcrt4.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll",
    "version.dll", "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll", "dxgi.dll",
    "d2d1.dll", "dwrite.dll", "d3d11.dll", "shcore.dll", "bcrypt.dll", "secur32.dll",
}
EXPORTS = {"GetPluginFactory", "InitDll", "ExitDll"}
VERSION_STRINGS = {
    "CompanyName": "Vesk Audio",
    "FileDescription": "ZQ-2",
    "FileVersion": "1.0.2",
    "ProductName": "ZQ-2",
    "ProductVersion": "1.0.2",
}


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def resource_strings(objdump, dll):
    """The StringFileInfo pairs of the .rsrc section, decoded from UTF-16."""
    dump = subprocess.run([objdump, "-s", "-j", ".rsrc", dll], check=True, capture_output=True, text=True).stdout
    data = bytearray()
    for line in dump.splitlines():
        m = re.match(r"^\s*[0-9a-f]+ ((?:[0-9a-f]{1,8} ?){1,4})", line)
        if m:
            data += bytes.fromhex(m.group(1).replace(" ", ""))
    text = data.decode("utf-16-le", errors="replace")
    pairs = {}
    for key in VERSION_STRINGS:
        m = re.search(key + r"\x00+([^\x00]*)\x00", text)
        if m:
            pairs[key] = m.group(1)
    return pairs


def main():
    objdump, dll = sys.argv[1], sys.argv[2]
    headers = subprocess.run([objdump, "-p", dll], check=True, capture_output=True, text=True).stdout

    imports = {m.lower() for m in re.findall(r"DLL Name: (\S+)", headers)}
    if not imports:
        fail("no import table found")
    foreign = sorted(imports - SYSTEM_DLLS)
    if foreign:
        fail("imports DLLs that are not part of Windows: " + ", ".join(foreign))

    # The names follow the "[Ordinal/Name Pointer] Table" heading, up to a blank line.
    exports = set()
    if "[Ordinal/Name Pointer] Table" in headers:
        table = headers.split("[Ordinal/Name Pointer] Table", 1)[1].split("\n\n", 1)[0]
        exports = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", table, re.MULTILINE))
    missing = sorted(EXPORTS - exports)
    if missing:
        fail("missing exports: " + ", ".join(missing))

    strings = resource_strings(objdump, dll)
    for key, value in VERSION_STRINGS.items():
        if strings.get(key) != value:
            fail("version resource %s is %r, not %r" % (key, strings.get(key), value))

    print("imports:", ", ".join(sorted(imports)))
    print("exports:", ", ".join(sorted(EXPORTS)))
    print("version:", ", ".join("%s=%s" % kv for kv in VERSION_STRINGS.items()))


if __name__ == "__main__":
    main()
