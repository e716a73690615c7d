# 68000 test programs: GNU as sources assembled and linked into flat images
# at build time. add_m68k_fixture(NAME SOURCE [ORIGIN address]) makes
# ${M68K_FIXTURE_DIR}/NAME.bin, linked to run at ORIGIN (default 0), and adds
# it to the m68k_fixtures target.
find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
set(M68K_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
file(MAKE_DIRECTORY ${M68K_FIXTURE_DIR})
if(NOT TARGET m68k_fixtures)
  add_custom_target(m68k_fixtures ALL)
endif()

function(add_m68k_fixture name source)
  cmake_parse_arguments(FX "" "ORIGIN" "" ${ARGN})
  if(NOT FX_ORIGIN)
    set(FX_ORIGIN 0)
  endif()
  set(obj ${M68K_FIXTURE_DIR}/${name}.o)
  set(bin ${M68K_FIXTURE_DIR}/${name}.bin)
  get_filename_component(src ${source} ABSOLUTE)
  get_filename_component(srcdir ${src} DIRECTORY)
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${M68K_AS} -m68000 --register-prefix-optional -I ${srcdir} -o ${obj} ${src}
    COMMAND ${M68K_LD} -Ttext=${FX_ORIGIN} -e ${FX_ORIGIN} --oformat binary -o ${bin} ${obj}
    DEPENDS ${src}
    COMMENT "Assembling 68000 fixture ${name}"
    VERBATIM)
  add_custom_target(fixture_${name} DEPENDS ${bin})
  add_dependencies(m68k_fixtures fixture_${name})
endfunction()
