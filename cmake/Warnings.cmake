# Our own targets build with every common warning as an error; third-party code is not touched.
function(palvick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# A shared library of ours: calls within it bind within it (inlined where the compiler
# would in a program), and it is installed beside the others.
function(palvick_shared_library target)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  install(TARGETS ${target} LIBRARY DESTINATION ${PALVICK_INSTALL_LIBDIR})
endfunction()
