# Writes the commit the package is built from, and whether the tree held changes not yet
# committed, to OUT (one line: "9b9e422b2911" or "9b9e422b2911-dirty"; "unknown" outside a
# git checkout). Run on every build; the file is rewritten only when the line changes.
execute_process(COMMAND git -C "${SOURCE}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit RESULT_VARIABLE failed
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(failed OR commit STREQUAL "")
  set(line "unknown")
else()
  execute_process(COMMAND git -C "${SOURCE}" status --porcelain --untracked-files=no
                  OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(line "${commit}-unknown")
  elseif(changes STREQUAL "")
    set(line "${commit}")
  else()
    set(line "${commit}-dirty")
  endif()
endif()
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL "${line}\n")
  file(WRITE "${OUT}" "${line}\n")
endif()
