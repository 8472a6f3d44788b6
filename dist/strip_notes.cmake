# Run by CPack on the staged files before it packs them: drops the compiler's .comment and the
# .note section from the stripped programs, which nothing reads at run time (as dh_strip does).
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_QUORVANE_STRIP} --remove-section=.comment --remove-section=.note ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
