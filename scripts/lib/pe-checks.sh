# Sourced by the checks of the Windows product (scripts/windows-check.sh, scripts/package-check.sh): the
# checks of a PE file's tables with mingw-w64's binutils. Each prints one "ok" or "FAIL" line and returns
# 0 or 1.

# Hosts bind by name: exactly the seventeen exports, undecorated.
check_exports() {
  local dll=$1 expected actual
  expected=$(printf '%s\n' InitDriverRm FreeDriverRm SetVideoHandleRm SetVideoWatchRm OpenFileRm CloseFileRm \
    PlayFileRm PauseFileRm StopFileRm SetPositionRm SetVolumeRm GetMediaStateRm GetMediaLengthRm GetPositionRm \
    GetAudioTrackRm SelectAudioChannelRm SetB_S_CRm | sort)
  actual=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -nE 's/^\s*\[ *[0-9]+\] +(.+)$/\1/p' | sort)
  if [[ "$actual" == "$expected" ]]; then
    echo "ok   $(basename "$dll") exports exactly the seventeen names, undecorated"
  else
    echo "FAIL $(basename "$dll") exports differ from the seventeen names:"
    diff <(echo "$expected") <(echo "$actual") | sed 's/^/     /' || true
    return 1
  fi
}

# Only the system's own DLLs (and, for a host, the engine): libgcc and libstdc++ are linked in statically.
# $2 adds DLLs the file may import besides the system's, as a regular expression's alternatives.
check_system_imports() {
  local file=$1 extra=${2:-} allowed imports foreign
  allowed="^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|msvcrt${extra:+|$extra})\.dll$"
  imports=$(i686-w64-mingw32-objdump -p "$file" | sed -nE 's/^\s*DLL Name: (.+)$/\1/p')
  foreign=$(tr 'A-Z' 'a-z' <<<"$imports" | grep -Ev "$allowed" || true)
  if [[ -n "$imports" && -z "$foreign" ]]; then
    echo "ok   $(basename "$file") imports only system DLLs${extra:+ and $extra}: $(echo $imports)"
  else
    echo "FAIL $(basename "$file") imports other DLLs: $(echo ${foreign:-none at all})"
    return 1
  fi
}

# A host linked with the import library imports the undecorated names it calls from vodengine.dll;
# the rest of the arguments are those names.
check_host_imports() {
  local exe=$1 expected actual
  shift
  expected=$(printf '%s\n' "$@" | sort)
  actual=$(i686-w64-mingw32-objdump -p "$exe" | sed -n '/DLL Name: vodengine.dll/,/^$/p' |
    sed -nE 's/^\s+[0-9a-f]+\s+[0-9]+\s+(\S+)$/\1/p' | sort)
  if [[ "$actual" == "$expected" ]]; then
    echo "ok   $(basename "$exe") links with the import library and imports the undecorated names"
  else
    echo "FAIL $(basename "$exe")'s imports from vodengine.dll: $(echo $actual)"
    return 1
  fi
}

# What Windows shows in the file's properties.
check_version_resource() {
  local dll=$1 strings
  strings=$(i686-w64-mingw32-strings -el "$dll")
  if grep -qx "FileDescription" <<<"$strings" && grep -qx "ProductName" <<<"$strings"; then
    echo "ok   $(basename "$dll") carries a version resource: $(grep -A1 -x FileVersion <<<"$strings" | tail -1)"
  else
    echo "FAIL $(basename "$dll") has no version resource"
    return 1
  fi
}

# What examples/play.c calls.
example_imports=(InitDriverRm FreeDriverRm OpenFileRm CloseFileRm PlayFileRm GetMediaStateRm GetMediaLengthRm
  GetPositionRm GetAudioTrackRm)
