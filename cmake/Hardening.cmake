# SPDX-License-Identifier: MIT
# Debian's hardening flags on every optimised build: the stack protector, _FORTIFY_SOURCE, full
# RELRO with BIND_NOW, and a position-independent executable. The compile and link flags come from
# dpkg-buildflags (all hardening features on) where it exists, and are the same set otherwise. A
# package build (build type None) gets them from dpkg-buildflags through the environment too; a
# flag given twice changes nothing. Stack clash protection and control-flow protection, which
# newer dpkg-buildflags add and hardening-check asks for, are added where the compiler has them.
# Debug builds and sanitizer builds go without: FORTIFY needs optimisation, and the sanitizers
# check the same faults themselves and report them better.
include(CheckCXXCompilerFlag)

set(TAMSA_HARDENING_FALLBACK_COMPILE -fstack-protector-strong -Wformat -Werror=format-security -D_FORTIFY_SOURCE=2)
set(TAMSA_HARDENING_FALLBACK_LINK -Wl,-z,relro -Wl,-z,now)

# The hardening flags among the words of one dpkg-buildflags answer (optimisation, debug and
# path-mapping flags stay the build type's and the caller's).
function(tamsa_hardening_flags variable flag)
  set(kept)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${TAMSA_DPKG_BUILDFLAGS} --get ${flag}
                  OUTPUT_VARIABLE answer OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(NOT failed)
    separate_arguments(words UNIX_COMMAND "${answer}")
    foreach(word IN LISTS words)
      if(word MATCHES "^-(fstack-protector|fstack-clash-protection|fcf-protection|D_FORTIFY_SOURCE|Wformat|Werror=format-security|Wl,-z,)")
        list(APPEND kept ${word})
      endif()
    endforeach()
  endif()
  set(${variable} ${kept} PARENT_SCOPE)
endfunction()

string(TOUPPER "${CMAKE_BUILD_TYPE}" tamsa_build_type)
if(tamsa_build_type MATCHES "^(RELWITHDEBINFO|RELEASE|MINSIZEREL|NONE)$" AND NOT TAMSA_SANITIZE)
  find_program(TAMSA_DPKG_BUILDFLAGS dpkg-buildflags)
  if(TAMSA_DPKG_BUILDFLAGS)
    tamsa_hardening_flags(cppflags CPPFLAGS)
    tamsa_hardening_flags(cxxflags CXXFLAGS)
    tamsa_hardening_flags(ldflags LDFLAGS)
    set(TAMSA_HARDENING_COMPILE ${cppflags} ${cxxflags})
    set(TAMSA_HARDENING_LINK ${ldflags})
  else()
    set(TAMSA_HARDENING_COMPILE ${TAMSA_HARDENING_FALLBACK_COMPILE})
    set(TAMSA_HARDENING_LINK ${TAMSA_HARDENING_FALLBACK_LINK})
  endif()
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TAMSA_HAS${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known} AND NOT flag IN_LIST TAMSA_HARDENING_COMPILE)
      list(APPEND TAMSA_HARDENING_COMPILE ${flag})
    endif()
  endforeach()
  add_compile_options(${TAMSA_HARDENING_COMPILE})
  add_link_options(${TAMSA_HARDENING_LINK})
  # Position-independent code of the executable's kind in every object, static libraries too, so
  # that one precompiled header serves them all; shared objects, modules and the libraries linked
  # into them (POSITION_INDEPENDENT_CODE) take -fPIC.
  add_compile_options(
    "$<IF:$<OR:$<BOOL:$<TARGET_PROPERTY:POSITION_INDEPENDENT_CODE>>,$<IN_LIST:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY;MODULE_LIBRARY>>,-fPIC,-fPIE>")
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
  message(STATUS "Hardening: ${TAMSA_HARDENING_COMPILE} ${TAMSA_HARDENING_LINK}, PIE")
endif()
