# Writes vodplay's manual page from its --help text, so the two never differ.
# cmake -DVODPLAY=path -DVERSION=x.y.z -DOUT=vodplay.1 -P manpage.cmake
execute_process(COMMAND ${VODPLAY} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${VODPLAY} --help failed")
endif()
# roff treats a leading dot or apostrophe and every backslash specially.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE ${OUT} ".TH VODPLAY 1 \"\" \"vodengine ${VERSION}\" \"User Commands\"
.SH NAME
vodplay \\- play a media file through the vodengine playback engine, as an installation's host does
.SH DESCRIPTION
.nf
${help}.fi
")
