# Writes one shell line per source file of the project found in a build
# tree's compile_commands.json: the file's own compile command, syntax only.
# A batch (unity) entry stands for the files it includes, each then checked
# alone, so a file that leans on an include of the file before it fails.
#
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DOUT=<jobs file> -P scripts/include_jobs.cmake
file(READ "${BUILD}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(jobs "")
foreach(i RANGE ${last})
  string(JSON dir GET "${commands}" ${i} directory)
  string(JSON command GET "${commands}" ${i} command)
  string(JSON file GET "${commands}" ${i} file)
  if(file MATCHES "/Unity/unity_[0-9]+_cxx\\.cxx$")
    file(STRINGS "${file}" lines REGEX "^#include \"")
    set(sources "")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" source "${line}")
      list(APPEND sources "${source}")
    endforeach()
  else()
    set(sources "${file}")
  endif()
  # The object file and the batch are the command's last words.
  string(REGEX REPLACE " -o [^ ]+ -c [^ ]+$" "" base "${command}")
  foreach(source IN LISTS sources)
    cmake_path(IS_PREFIX SOURCE "${source}" NORMALIZE ours)
    if(NOT ours OR source MATCHES "_autogen/")
      continue()
    endif()
    string(APPEND jobs "cd '${dir}' && ${base} -fsyntax-only '${source}'\n")
  endforeach()
endforeach()
file(WRITE "${OUT}" "${jobs}")
