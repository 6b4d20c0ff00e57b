#!/usr/bin/env bash
# check-exports.sh <library>... [--plugin <plug-in>]: fails when a shared
# library of the package exports what is not its interface: a "unique"
# symbol (it keeps the library loaded for good), a standard-library
# instantiation (a module loaded later could bind to it and keep this one
# loaded), or a helper of a Detail namespace other than the two that inline
# code of the headers calls; and when the plug-in exports more than its
# Register entry and its package record.
set -euo pipefail
status=0

# "<type> <demangled name>" per defined dynamic symbol.
exports() { nm -D --defined-only -C "$1" | sed -E 's/^[0-9a-f]+ //'; }

# The entity a symbol belongs to: the name without the "typeinfo for " kind
# of prefix, cut before its template or parameter list.
owner() {
  sed -E 's/^. //; s/^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for|guard variable for|non-virtual thunk to|virtual thunk to|covariant return thunk to) //; s/[(<].*//'
}

fail() {
  echo "$1:" >&2
  head -20 >&2
  status=1
}

check_library() {
  local lib=$1 found
  found=$(exports "$lib" | grep -E '^u ' || true)
  [ -z "$found" ] || fail "$lib exports unique symbols" <<<"$found"
  found=$(exports "$lib" | owner | grep -E '^(std|__gnu_cxx)::' | sort -u || true)
  [ -z "$found" ] || fail "$lib exports standard-library symbols" <<<"$found"
  found=$(exports "$lib" | owner | grep -E 'Detail::' |
    grep -vxE 'Zavolant::Rtl::Detail::AddPublished|Zavolant::Rtl::Detail::TComponentRefBase::.*' | sort -u || true)
  [ -z "$found" ] || fail "$lib exports internal helpers" <<<"$found"
}

while [ $# -gt 0 ]; do
  if [ "$1" = --plugin ]; then
    plugin=$2; shift 2
    found=$(exports "$plugin" | sed -E 's/^. //' | sort)
    expected=$(printf '%s\n' 'Zavolant::ZAVORegister::Register()' ZavolantPackageInfo | sort)
    [ "$found" = "$expected" ] || fail "$plugin exports more (or less) than Register and ZavolantPackageInfo" <<<"$found"
    continue
  fi
  check_library "$1"; shift
done
exit $status
