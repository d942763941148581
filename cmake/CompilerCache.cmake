# ccache, when present, for every compile of both presets. Paths under the
# source folder are rewritten relative and the build folder is not hashed, so
# a fresh clone in another folder reuses what an earlier clone compiled.
# Precompiled headers need the pch and time sloppiness; a fresh clone's
# generated headers are newer than ccache trusts without the mtime/ctime one.
find_program(QUORVEL_CCACHE ccache)
if(QUORVEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_ccache_env
    CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    CCACHE_MAXSIZE=6G)
  set(CMAKE_C_COMPILER_LAUNCHER env ${_ccache_env} ${QUORVEL_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER env ${_ccache_env} ${QUORVEL_CCACHE})
  message(STATUS "compiler cache: ${QUORVEL_CCACHE}")
endif()
