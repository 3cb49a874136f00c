# ccache, when installed, with paths made relative to the source tree so that a fresh clone in another
# folder (as CI makes) hits what an earlier build of the same sources left in the cache. The cache itself
# lives in ccache's default folder, outside any clone.
option(TAVO_CCACHE "Compile through ccache when it is installed" ON)
if(TAVO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(TAVO_CCACHE_PROGRAM ccache)
  if(TAVO_CCACHE_PROGRAM)
    # The inode cache hashes each file once per build, not once per unit: every unit of a target with a
    # precompiled header reads that header, a few hundred megabytes. Depend mode takes the headers a unit read
    # from the compiler's own dependency file: otherwise every miss (each unit of a cold build) runs the
    # preprocessor once more before compiling, one to two seconds for a unit that reads Qt's widgets.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_INODECACHE=1
        CCACHE_DEPEND=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${TAVO_CCACHE_PROGRAM})
    # Debug information names the compile folder; mapping it keeps objects equal across clones.
    add_compile_options(-fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
  endif()
endif()
