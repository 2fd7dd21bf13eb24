# shellcheck shell=bash
# Shared by the scripts that read a collection of texts (sourced): which
# corpus folder to read, and whether it holds what the script needs.

# use_corpus REPOSITORY GIVEN NEEDED...: sets $corpus to GIVEN, or, when GIVEN
# is empty, to ../shared/corpus beside the repository if that is there. Each
# NEEDED (a path inside the corpus; a folder must hold at least one file) is
# checked; anything missing ends the script with a message naming it.
use_corpus() {
  local repository=$1 given=$2
  shift 2
  local default=$repository/../shared/corpus
  if [[ -n $given ]]; then
    corpus=$given
  elif [[ -d $default ]]; then
    corpus=$default
  else
    echo "No corpus folder given, and none at $default." >&2
    echo "Give the folder of texts as an argument: $(usage_line)" >&2
    echo "It must hold: $*" >&2
    exit 2
  fi
  [[ -d $corpus ]] || { echo "The corpus folder $corpus does not exist." >&2; exit 2; }
  corpus=$(cd "$corpus" && pwd)
  local missing=() needed
  for needed in "$@"; do
    if [[ -d $corpus/$needed ]]; then
      [[ -n $(find "$corpus/$needed" -type f -print -quit) ]] || missing+=("$needed/ (no file in it)")
    elif [[ ! -f $corpus/$needed ]]; then
      missing+=("$needed")
    fi
  done
  if ((${#missing[@]})); then
    echo "The corpus folder $corpus lacks what this script reads:" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 2
  fi
  echo "Corpus: $corpus"
}

# The script's own usage line (its comment line starting "# Usage:").
usage_line() {
  sed -n 's/^# Usage: //p' "$0" | head -1
}
