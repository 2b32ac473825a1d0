# Warnings and sanitizers for every target of the project.
add_compile_options(-Wall -Wextra)
# Exact float arithmetic: no contraction into fused multiply-add, no x87.
add_compile_options(-ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  add_compile_options(-msse2 -mfpmath=sse)
endif()
if(LVM5_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
