# Our own targets build with every common warning as an error; third-party code is not touched.
function(palvick_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
