# Makes abic.1 with help2man: the synopsis and options from `abic --help`,
# and a section for each command from `abic help COMMAND`.
#   cmake -DABIC=... -DHELP2MAN=... -DOUTPUT=... -P Make_Man_Page.cmake
set(include_file ${OUTPUT}.h2m)
set(sections "")
foreach(command encode decode probe)
  execute_process(COMMAND ${ABIC} help ${command} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "abic help ${command} failed")
  endif()
  # Keep the layout of the help: each line as it is.
  string(REPLACE "\\" "\\\\" text "${text}")
  string(APPEND sections "[COMMAND ${command}]\n.nf\n${text}.fi\n\n")
endforeach()
string(APPEND sections "[EXAMPLES]\n.nf\n"
  "abic encode page.pbm\n"
  "abic decode page.abic --size 1728x2376 -o page.png\n"
  "abic encode -j 4 scans/*.tif -o coded/\n"
  "abic probe lost/*.abic\n"
  "abic probe --show previews lost/*.abic\n"
  "abic decode lost.abic --size auto -o lost.png\n"
  "cat photo.pgm | abic encode - | abic decode - --size 150x179 --depth 4 >back.pgm\n"
  ".fi\n")
file(WRITE ${include_file} "${sections}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1
          "--name=convert between ABIC files and PBM, PGM, PNG and TIFF images"
          --include=${include_file} --output=${OUTPUT} ${ABIC}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
