# The ZIP's texts, written when the Windows build is configured:
#   README.txt   packaging/windows-readme.txt followed by the README's section on the Windows product
#   NOTICES.txt  what vodengine.dll links statically, from which Debian package, under which terms, with
#                the GCC Runtime Library Exception's text as that package's copyright file gives it
#   licences/    those copyright files whole, and the GPL they refer to
# All in DIR, with Windows line ends.

# The Debian package that owns FILE, its version and its copyright file.
function(vod_owning_package file out_package out_version out_copyright)
  get_filename_component(file ${file} REALPATH)
  execute_process(COMMAND dpkg-query -S ${file} OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE ":.*" "" package "${owner}")
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package} OUTPUT_VARIABLE version COMMAND_ERROR_IS_FATAL ANY)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "${package} (owner of ${file}) has no ${copyright}")
  endif()
  set(${out_package} ${package} PARENT_SCOPE)
  set(${out_version} ${version} PARENT_SCOPE)
  set(${out_copyright} ${copyright} PARENT_SCOPE)
endfunction()

# Text from the line that starts with FIRST through the line that ends with LAST, or a fatal error.
function(vod_text_between text first last out)
  string(FIND "${text}" "${first}" begin)
  if(begin LESS 0)
    message(FATAL_ERROR "no \"${first}\" in the text")
  endif()
  string(SUBSTRING "${text}" ${begin} -1 rest)
  string(FIND "${rest}" "${last}" end)
  if(end LESS 0)
    message(FATAL_ERROR "no \"${last}\" after \"${first}\"")
  endif()
  string(LENGTH "${last}" last_length)
  math(EXPR end "${end} + ${last_length}")
  string(SUBSTRING "${rest}" 0 ${end} part)
  set(${out} "${part}" PARENT_SCOPE)
endfunction()

function(vod_write_dos file text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${file} "${text}")
endfunction()

function(vod_windows_notices dir)
  file(REMOVE_RECURSE ${dir})
  set(readme ${CMAKE_CURRENT_SOURCE_DIR}/README.md)
  set(intro ${CMAKE_CURRENT_SOURCE_DIR}/packaging/windows-readme.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme} ${intro})

  # README.txt: our introduction, then the README's section up to the next heading of its level.
  file(READ ${readme} text)
  vod_text_between("${text}" "## The Windows product" "\n## " section)
  string(REGEX REPLACE "\n## $" "\n" section "${section}")
  configure_file(${intro} ${dir}/intro.txt @ONLY)
  file(READ ${dir}/intro.txt intro_text)
  file(REMOVE ${dir}/intro.txt)
  vod_write_dos(${dir}/README.txt "${intro_text}${section}")

  # What the linker takes from the toolchain into the DLL: GCC's runtime (libgcc, libstdc++) and the
  # mingw-w64 C runtime's static parts.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a OUTPUT_VARIABLE libstdcxx
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libgcc.a OUTPUT_VARIABLE libgcc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libmingwex.a OUTPUT_VARIABLE libmingwex
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  vod_owning_package(${libstdcxx} cxx_package cxx_version cxx_copyright)
  vod_owning_package(${libgcc} gcc_package gcc_version gcc_copyright)
  vod_owning_package(${libmingwex} crt_package crt_version crt_copyright)

  file(READ ${gcc_copyright} gcc_text)
  vod_text_between("${gcc_text}" "The following runtime libraries are licensed" "Various config files in gcc/config/ used in runtime libraries." which)
  vod_text_between("${gcc_text}" "GCC RUNTIME LIBRARY EXCEPTION" "requirements of the license of GCC." exception)
  get_filename_component(gcc_copyright_real ${gcc_copyright} REALPATH)
  get_filename_component(crt_copyright_real ${crt_copyright} REALPATH)

  vod_write_dos(${dir}/NOTICES.txt "vodengine.dll and vodplay.exe are linked with parts of their toolchain that
they carry inside them, so that they import only system DLLs:

- libgcc and libstdc++, GCC's runtime libraries, from the Debian packages
  ${gcc_package} ${gcc_version} and ${cxx_package} ${cxx_version}.
  They are under the GNU General Public License, version 3 or later, with
  version 3.1 of the GCC Runtime Library Exception. The text below is taken
  from ${gcc_copyright}
  (${gcc_copyright_real}), whole in licences/gcc-runtime.copyright.txt;
  the GPL itself is in licences/GPL-3.txt.

- the static parts of the mingw-w64 C runtime (its start-up code, libmingw32
  and libmingwex), from the Debian package ${crt_package} ${crt_version}.
  Their terms are in licences/mingw-w64-runtime.copyright.txt, taken from
  ${crt_copyright_real}.

From ${gcc_copyright}:

${which}


${exception}
")
  file(READ ${gcc_copyright} text)
  vod_write_dos(${dir}/licences/gcc-runtime.copyright.txt "${text}")
  file(READ ${crt_copyright} text)
  vod_write_dos(${dir}/licences/mingw-w64-runtime.copyright.txt "${text}")
  file(READ /usr/share/common-licenses/GPL-3 text)
  vod_write_dos(${dir}/licences/GPL-3.txt "${text}")
endfunction()
