# The web interface: its bundle in ui/dist and the C++ table that embeds it in the program.
include_guard(GLOBAL)

# dravik_embed_interface(<target>)
# Adds the embedded interface files to <target>. With DRAVIK_BUILD_UI the bundle is a build step of
# its own that runs only when the interface's sources change; without it, an existing ui/dist (or
# else the small stand-in page) is embedded as found.
function(dravik_embed_interface target)
  find_program(DRAVIK_NODE node REQUIRED)
  set(ui ${PROJECT_SOURCE_DIR}/ui)
  if(DRAVIK_BUILD_UI)
    find_program(DRAVIK_NPM npm REQUIRED)
    # CONFIGURE_DEPENDS: a new source file reconfigures, so it becomes an input too.
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ui}/src/*)
    list(APPEND sources ${ui}/index.html ${ui}/vite.config.ts ${ui}/tsconfig.json
         ${PROJECT_SOURCE_DIR}/package.json ${PROJECT_SOURCE_DIR}/package-lock.json)
    # The list itself is an input as well (rewritten only when it changes), so a removed file counts.
    set(source_list ${CMAKE_BINARY_DIR}/ui-sources.txt)
    string(REPLACE ";" "\n" listed "${sources}")
    file(CONFIGURE OUTPUT ${source_list} CONTENT "${listed}\n" @ONLY)
    # The stamp is written last, so a bundle cut short by a failure is never taken as current.
    set(stamp ${CMAKE_BINARY_DIR}/ui-bundle.stamp)
    add_custom_command(
      OUTPUT ${stamp} ${ui}/dist/index.html
      COMMAND ${DRAVIK_NPM} run --silent build:ui -- --logLevel warn
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${sources} ${source_list}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      COMMENT "Building the interface bundle"
      VERBATIM)
    set(asset_dir ${ui}/dist)
    set(asset_inputs ${stamp})
  else()
    if(EXISTS ${ui}/dist/index.html)
      set(asset_dir ${ui}/dist)
    else()
      set(asset_dir ${PROJECT_SOURCE_DIR}/tests/fixtures/page)
    endif()
    file(GLOB_RECURSE asset_inputs CONFIGURE_DEPENDS ${asset_dir}/*)
    # Watching index.html's presence makes a later interface build switch the source folder.
    file(GLOB marker CONFIGURE_DEPENDS ${ui}/dist/index.html)
  endif()

  # The generator leaves an unchanged table untouched, so a bundle rebuilt to the same bytes
  # recompiles and relinks nothing.
  set(table ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp)
  set(tool ${PROJECT_SOURCE_DIR}/tools/embed_assets/embed_assets.mjs)
  add_custom_command(
    OUTPUT ${table}
    COMMAND ${DRAVIK_NODE} ${tool} ${asset_dir} ${table}
    DEPENDS ${asset_inputs} ${tool}
    COMMENT "Embedding the interface from ${asset_dir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${table})
endfunction()
