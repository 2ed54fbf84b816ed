# Golden-file runs of Pine scripts: every tests/fixtures/pine/run/<name>.pine
# with a <name>.out beside it is run by the pine_run driver and its output
# compared with the file. A script's first line may say which bars and options
# to use ("// pine_run: hourly.csv --tf 60"); the default is daily.csv.
if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS ${SCRIPT} first LIMIT_COUNT 1)
  set(args daily.csv)
  if(first MATCHES "^// pine_run: (.*)$")
    separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
  endif()
  list(POP_FRONT args bars)
  get_filename_component(dir ${SCRIPT} DIRECTORY)
  execute_process(COMMAND ${TOOL} ${SCRIPT} ${dir}/${bars} ${args}
                  OUTPUT_VARIABLE got RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pine_run exited with ${rc}")
  endif()
  file(READ ${EXPECTED} want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "output differs from ${EXPECTED}:\n${got}")
  endif()
  return()
endif()

file(GLOB pine_run_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fixtures/pine/run/*.pine)
foreach(script ${pine_run_scripts})
  get_filename_component(name ${script} NAME_WE)
  get_filename_component(dir ${script} DIRECTORY)
  if(EXISTS ${dir}/${name}.out)
    add_test(NAME pine_run.${name}
             COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:pine_run> -DSCRIPT=${script}
                     -DEXPECTED=${dir}/${name}.out -P ${CMAKE_CURRENT_LIST_FILE})
  endif()
endforeach()
