# The test programs are each a few hundred megabytes of sanitizer data and line tables, and there are more
# than a hundred of them: lld links one several times faster than the system's default linker, which
# matters most on a two-core machine. TAVO_LINKER=default keeps the compiler's own linker.
set(TAVO_LINKER "lld" CACHE STRING "The linker: lld when the compiler can use it, or default")
if(TAVO_LINKER STREQUAL "lld")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" TAVO_CAN_LINK_WITH_LLD)
  if(TAVO_CAN_LINK_WITH_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
