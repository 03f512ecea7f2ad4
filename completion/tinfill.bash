# bash completion for TinFill, UNTIN and tincookie.
# Installed as share/bash-completion/completions/{TinFill,UNTIN,tincookie}:
# bash-completion loads it by the name of the command being completed, and
# this one file serves all three. Plain bash only, so that it also works when
# sourced without bash-completion.

# Offers the files whose names begin with the word and end in .$1 in any
# letter case, and the directories on the way there, the way TinFill and UNTIN
# take their argument: by the base name, the extension cut off. The programs
# cut the extension at the last '.', so a name with another '.' before its
# extension (quotes.v2.dat) is offered whole.
_tinfill_base_names() {
  local extension=$1 word=$2 name base
  local IFS=$'\n'
  compopt -o filenames 2> /dev/null || true
  for name in $(compgen -f -- "$word"); do
    if [[ -d $name ]]; then
      COMPREPLY+=("$name")
    elif [[ ${name,,} == *."$extension" && -f $name ]]; then
      base=${name%.*}
      if [[ -z ${base##*/} || ${base##*/} == *.* ]]; then
        COMPREPLY+=("$name")
      else
        COMPREPLY+=("$base")
      fi
    fi
  done
}

# TinFill BASE: cookie text files (.DAT); UNTIN BASE: datafiles (.TIN).
_tinfill_complete_base() {
  local word=${COMP_WORDS[COMP_CWORD]}
  COMPREPLY=()
  [[ $COMP_CWORD -eq 1 ]] || return 0
  if [[ $word == --* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$word")
    return 0
  fi
  if [[ ${1##*/} == TinFill ]]; then
    _tinfill_base_names dat "$word"
  else
    _tinfill_base_names tin "$word"
  fi
}

# Offers file and directory names beginning with the word.
_tincookie_files() {
  local IFS=$'\n'
  compopt -o filenames 2> /dev/null || true
  COMPREPLY+=($(compgen -f -- "$1"))
}

_tincookie() {
  local word=${COMP_WORDS[COMP_CWORD]}
  local previous=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    if [[ $word == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$word")
    else
      mapfile -t COMPREPLY < <(compgen -W 'check show text find list import export' -- "$word")
    fi
    return 0
  fi

  local command=${COMP_WORDS[1]} options= valueOptions=
  case $command in
  show) options='--seed --equal --short --long --length --which' valueOptions='--seed --length' ;;
  find) options='-i -E -G -F -l' ;;
  import) options='--fortune --paragraphs --description --strict -o --output' valueOptions='--description -o --output' ;;
  check | text | list | export) ;;
  *) return 0 ;;
  esac
  # import's output is a file; the value of any other option: nothing to offer.
  if [[ $command == import && ($previous == -o || $previous == --output) ]]; then
    _tincookie_files "$word"
    return 0
  fi
  if [[ -n $valueOptions && " $valueOptions " == *" $previous "* ]]; then
    return 0
  fi

  # Options stand anywhere before a "--"; the words that are not options nor
  # their values are the operands, and find's first operand is its PATTERN.
  local i operands=0 optionsEnded=
  for ((i = 2; i < COMP_CWORD; i++)); do
    if [[ -n $optionsEnded ]]; then
      operands=$((operands + 1))
    elif [[ ${COMP_WORDS[i]} == -- ]]; then
      optionsEnded=1
    elif [[ -n $valueOptions && " $valueOptions " == *" ${COMP_WORDS[i]} "* ]]; then
      i=$((i + 1))
    elif [[ ${COMP_WORDS[i]} != -* ]]; then
      operands=$((operands + 1))
    fi
  done
  if [[ -z $optionsEnded && $word == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options --" -- "$word")
    return 0
  fi
  if [[ $command == find && $operands -eq 0 ]]; then
    return 0
  fi
  _tincookie_files "$word"
}

complete -F _tinfill_complete_base TinFill UNTIN
complete -F _tincookie tincookie
