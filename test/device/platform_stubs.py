#!/usr/bin/env python3
"""The device program's link check.

  platform_stubs.py stubs OUT.c HEADER...
      writes one empty definition for each platform call that app/platform declares inside
      its extern "C" blocks; the device link links the program against these and nothing
      else of the platform, so a call the platform does not offer fails the link.
  platform_stubs.py traps OUT.S HEADER...
      writes one trapping stand-in for each platform call: `svc #N; bx lr`, N the call's
      number (its place in the sorted list of calls). The emulator that runs this link
      serves each trap with the simulator's implementation of call N.
  platform_stubs.py table OUT.inc HEADER...
      writes the same numbering for the simulator: one DG_PLATFORM_CALL(N, Name) a line.
  platform_stubs.py check NM LIBRARY C_RUNTIME_LIST HEADER...
      fails when the program's library needs a symbol that is neither its own, a platform
      call, a helper of the compiler's runtime (__aeabi_*, __gnu_*) nor a C library routine
      of the runtime's list.
"""
import pathlib
import re
import subprocess
import sys


def platform_calls(header_text):
    text = re.sub(r"//[^\n]*|/\*.*?\*/", "", header_text, flags=re.S)
    names = []
    for block in re.finditer(r'extern\s+"C"\s*\{(.*?)\n\}', text, flags=re.S):
        for decl in block.group(1).split(";"):
            decl = " ".join(decl.split())
            m = re.match(r"^[\w\s\*&:<>,]*?\b(\w+)\s*\(", decl)
            if m and not decl.startswith(("typedef", "using")):
                names.append(m.group(1))
    return names


def all_calls(headers):
    calls = sorted({n for h in headers for n in platform_calls(pathlib.Path(h).read_text())})
    if not calls:
        sys.exit("platform_stubs.py: no platform calls found in " + " ".join(headers))
    return calls


def write_stubs(out, headers):
    calls = all_calls(headers)
    lines = ["/* Generated from app/platform: one empty stand-in per platform call. */"]
    lines += [f"void {name}(void) {{}}" for name in calls]
    pathlib.Path(out).write_text("\n".join(lines) + "\n")
    print(f"platform_stubs.py: {len(calls)} platform calls")


def write_traps(out, headers):
    calls = all_calls(headers)
    lines = ["/* Generated from app/platform: each platform call traps with its number. */",
             "    .arm", "    .text"]
    for number, name in enumerate(calls):
        lines += [f"    .global {name}", f"    .type {name}, %function", "    .balign 4",
                  f"{name}:", f"    svc #{number}", "    bx lr", f"    .size {name}, . - {name}"]
    pathlib.Path(out).write_text("\n".join(lines) + "\n")
    print(f"platform_stubs.py: {len(calls)} trapping platform calls")


def write_table(out, headers):
    calls = all_calls(headers)
    lines = ["// Generated from app/platform: the numbers of the platform calls' traps."]
    lines += [f"DG_PLATFORM_CALL({number}, {name})" for number, name in enumerate(calls)]
    text = "\n".join(lines) + "\n"
    path = pathlib.Path(out)
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def symbols(nm, library, *flags):
    out = subprocess.run([nm, *flags, library], check=True, capture_output=True, text=True)
    return {line.split()[-1] for line in out.stdout.splitlines()
            if line.strip() and not line.endswith(":")}


def check(nm, library, runtime_list, headers):
    allowed = set(all_calls(headers))
    for line in pathlib.Path(runtime_list).read_text().splitlines():
        if not line.startswith("#"):
            allowed.update(line.split())
    needed = symbols(nm, library, "-u") - symbols(nm, library, "--defined-only")
    bad = sorted(s for s in needed
                 if s not in allowed and not s.startswith(("__aeabi_", "__gnu_")))
    if bad:
        demangled = subprocess.run(["c++filt"], input="\n".join(bad), capture_output=True,
                                   text=True).stdout.split("\n")
        sys.exit("The device program needs what the device does not offer (not a platform "
                 "call of app/platform, not in test/device/c_runtime.txt):\n  "
                 + "\n  ".join(d or b for d, b in zip(demangled, bad)))
    print(f"platform_stubs.py: the program needs {len(needed)} outside symbols, all offered")


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "stubs":
        write_stubs(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 4 and sys.argv[1] == "traps":
        write_traps(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 4 and sys.argv[1] == "table":
        write_table(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) >= 6 and sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    else:
        sys.exit(__doc__)
