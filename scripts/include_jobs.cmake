# Writes the jobs of the include check from a batched build tree's
# compile_commands.json: a file that leans on an include of a file before it
# in its batch fails, as it would in a day-to-day build.
#
# Two job files, one shell line each:
#   <OUT>.pch  one per set of compile flags (a target): precompiles the
#              external headers (Qt, std, JSON, coroutines, test framework)
#              that the target's sources include themselves;
#   <OUT>      one per source that shares a batch with files before it: its
#              own compile command, syntax only, with that header first.
# The first file of a batch, and a file built alone, was compiled alone by
# the build itself and is left out.
#
# Each file's own code and every project header are compiled as a
# day-to-day build compiles them; only the external headers come from the
# precompiled one, which reads each of them once per target instead of once
# per file (they are much of a file's compile time). What that leaves out: a
# file that uses an external header it does not include, while another file
# of its target includes it (the day-to-day build still fails on it).
#
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DOUT=<jobs file> -P scripts/include_jobs.cmake
cmake_policy(VERSION 3.25)
# The jobs change into each target's folder first: every path they name is
# absolute.
file(REAL_PATH "${BUILD}" BUILD)
file(READ "${BUILD}/compile_commands.json" commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(pch_dir "${BUILD}/include_check")
file(REMOVE_RECURSE "${pch_dir}")
file(MAKE_DIRECTORY "${pch_dir}")
set(jobs "")
set(groups "")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(NOT file MATCHES "/Unity/unity_[0-9]+_cxx\\.cxx$")
    continue()
  endif()
  string(JSON dir GET "${commands}" ${i} directory)
  string(JSON command GET "${commands}" ${i} command)
  file(STRINGS "${file}" lines REGEX "^#include \"")
  set(sources "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"(.*)\"$" "\\1" source "${line}")
    cmake_path(IS_PREFIX SOURCE "${source}" NORMALIZE ours)
    if(ours AND NOT source MATCHES "_autogen/")
      list(APPEND sources "${source}")
    endif()
  endforeach()
  # The object file and the batch are the command's last words. A file is
  # checked as a day-to-day build reads it, without the sanitizers; syntax
  # needs no optimizer and no debug information.
  string(REGEX REPLACE " -o [^ ]+ -c [^ ]+$" "" base "${command}")
  string(REGEX REPLACE " -f(no-)?sanitize[^ ]*" "" base "${base}")
  string(APPEND base " -O0 -g0")
  string(MD5 group "${base}")
  if(NOT group IN_LIST groups)
    list(APPEND groups "${group}")
    set(base_${group} "${base}")
    set(dir_${group} "${dir}")
    set(headers_${group} "")
  endif()
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include <[^>]+>")
    foreach(include IN LISTS includes)
      string(REGEX REPLACE "^#include <([^>]+)>.*$" "\\1" header "${include}")
      list(APPEND headers_${group} "${header}")
    endforeach()
  endforeach()
  list(LENGTH sources n)
  if(n LESS 2)
    continue()
  endif()
  list(SUBLIST sources 1 -1 lent)
  foreach(source IN LISTS lent)
    list(APPEND checked_${group} "cd '${dir}' && ${base} @HEADER@-fsyntax-only '${source}'")
  endforeach()
endforeach()

# A precompiled header costs about as much as four files read without it:
# a target with fewer files to check reads its headers file by file (the
# same catch, and a closer one).
set(pch_jobs "")
foreach(group IN LISTS groups)
  list(LENGTH checked_${group} n)
  if(n LESS 4)
    foreach(job IN LISTS checked_${group})
      string(REPLACE "@HEADER@" "" job "${job}")
      string(APPEND jobs "${job}\n")
    endforeach()
    continue()
  endif()
  foreach(job IN LISTS checked_${group})
    string(REPLACE "@HEADER@" "-include '${pch_dir}/${group}.h' " job "${job}")
    string(APPEND jobs "${job}\n")
  endforeach()
  list(REMOVE_DUPLICATES headers_${group})
  list(SORT headers_${group})
  # A header of another platform is left out, not an error.
  set(text "// External headers of one target's sources, for the include check.\n")
  foreach(header IN LISTS headers_${group})
    string(APPEND text "#if __has_include(<${header}>)\n#include <${header}>\n#endif\n")
  endforeach()
  file(WRITE "${pch_dir}/${group}.h" "${text}")
  # Should the external headers not precompile together, the files are
  # checked without them: slower, the same catch.
  set(header "${pch_dir}/${group}.h")
  string(APPEND pch_jobs
         "cd '${dir_${group}}' && { ${base_${group}} -x c++-header '${header}' -o '${header}.gch' || : >'${header}'; }\n")
endforeach()
file(WRITE "${OUT}" "${jobs}")
file(WRITE "${OUT}.pch" "${pch_jobs}")
