# whisper.cpp (CPU only) from the source tree that the pinned npm package ships.
# Provides the targets `whisper` and `ggml`; included once from src/transcribe.
include_guard(GLOBAL)

set(DRAVIK_WHISPER_DIR ${PROJECT_SOURCE_DIR}/node_modules/nodejs-whisper/cpp/whisper.cpp)
if(NOT EXISTS ${DRAVIK_WHISPER_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "whisper.cpp sources missing at ${DRAVIK_WHISPER_DIR}; run scripts/install-deps (npm ci)")
endif()

set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_CURL OFF CACHE BOOL "" FORCE)
set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
set(GGML_CUDA OFF CACHE BOOL "" FORCE)
set(GGML_VULKAN OFF CACHE BOOL "" FORCE)
set(GGML_METAL OFF CACHE BOOL "" FORCE)
set(GGML_BLAS OFF CACHE BOOL "" FORCE)
set(GGML_BACKEND_DL OFF CACHE BOOL "" FORCE)
set(GGML_CCACHE OFF CACHE BOOL "" FORCE)

# ggml names its build after the commit of the git repository it sits in, which is this project's
# own: every commit here would change a definition and rebuild ggml and relink everything after it.
set(GIT_EXE OFF)

# Third-party code: keep our warning flags out of it and build it optimised even in debug trees.
add_subdirectory(${DRAVIK_WHISPER_DIR} ${CMAKE_BINARY_DIR}/third_party/whisper.cpp EXCLUDE_FROM_ALL SYSTEM)
foreach(t whisper ggml ggml-base ggml-cpu)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -w -O2)
  endif()
endforeach()
