# Warnings for our own targets (not for GoogleTest built from source).
function(vortafen_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
endfunction()
