# What `cmake --install` puts into the prefix:
#   bin/histSweep
#   share/man/man1/histSweep.1
#   share/doc/histsweep/            README.md, docs/ (the library, the design, performance),
#                                   the sysop's examples in examples/ and the
#                                   library example in examples/library/
#   include/histsweep/<subsystem>/  the headers of the libraries' API (docs/library.md)
#   lib/libhistsweep_*.a            those libraries
#   lib/cmake/histSweep/            find_package(histSweep): targets histSweep::config,
#                                   histSweep::dupes, histSweep::log, histSweep::platform
#   lib/pkgconfig/histsweep.pc      the same libraries for pkg-config
# Both package descriptions find the prefix relative to themselves, so an installed tree can be
# moved, and `cmake --install --prefix` anywhere works.
include(CMakePackageConfigHelpers)

# The version lives twice, in project() and in the program's banner; they must agree.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/driver/version.h version_lines
     REGEX "constexpr int kVersion(Major|Minor|Patch) = [0-9]+;")
set(banner_version "")
foreach(line IN LISTS version_lines)
  string(REGEX REPLACE ".* = ([0-9]+);.*" "\\1" number "${line}")
  list(APPEND banner_version ${number})
endforeach()
list(JOIN banner_version "." banner_version)
if(NOT banner_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "src/driver/version.h says ${banner_version}, project() says "
                      "${PROJECT_VERSION}")
endif()

set(HISTSWEEP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/histSweep)

install(TARGETS histSweep RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/histSweep.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(TARGETS histsweep_platform histsweep_config histsweep_log histsweep_dupes
        EXPORT histSweepTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${HISTSWEEP_INSTALL_INCLUDEDIR})
# The headers of the libraries' API, exactly those docs/library.md lists ("The headers"), each
# below include/histsweep where it lies below src/; every other header stays with its sources.
# scripts/check-install compares the two lists and compiles each installed header alone.
set(histsweep_public_headers
  config/config.h
  config/load_config.h
  config/load_options.h
  config/lookups.h
  config/statement_dispatch.h
  config/read_state.h
  config/message_origins.h
  config/config_text.h
  config/word_stream.h
  config/ascii_text.h
  config/links/address.h
  config/links/link.h
  config/links/link_list.h
  config/links/link_index.h
  config/links/route.h
  config/links/packer.h
  config/links/nodelist.h
  config/links/remap.h
  config/areas/area.h
  config/areas/area_link_list.h
  config/areas/area_lookups.h
  config/areas/file_area.h
  config/areas/carbon.h
  config/areas/link_word_cache.h
  dupes/dupe_entry.h
  dupes/dupe_file.h
  dupes/dupe_file_names.h
  dupes/dupe_recording.h
  dupes/avl_tree.h
  dupes/history_lock.h
  log/log_file.h
  platform/host.h
  platform/status.h
  platform/host_path.h
  platform/output.h
  platform/posix_host.h
  platform/buffered_file.h
)
foreach(header IN LISTS histsweep_public_headers)
  get_filename_component(header_directory ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/src/${header}
          DESTINATION ${HISTSWEEP_INSTALL_INCLUDEDIR}/${header_directory})
endforeach()
install(EXPORT histSweepTargets NAMESPACE histSweep:: DESTINATION ${HISTSWEEP_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/histSweepConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/histSweepConfig.cmake
                              INSTALL_DESTINATION ${HISTSWEEP_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/histSweepConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/histSweepConfig.cmake
              ${PROJECT_BINARY_DIR}/histSweepConfigVersion.cmake
        DESTINATION ${HISTSWEEP_CMAKE_DIR})

# The .pc file lies in <prefix>/<libdir>/pkgconfig; the prefix is found from there.
file(RELATIVE_PATH HISTSWEEP_PC_TO_PREFIX
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" HISTSWEEP_PC_TO_PREFIX "${HISTSWEEP_PC_TO_PREFIX}")
# A sanitizer build's flags, for the programs built against it.
set(HISTSWEEP_PC_FLAGS "")
if(HISTSWEEP_CONSUMER_FLAGS)
  list(JOIN HISTSWEEP_CONSUMER_FLAGS " " HISTSWEEP_PC_FLAGS)
  set(HISTSWEEP_PC_FLAGS " ${HISTSWEEP_PC_FLAGS}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/histsweep.pc.in ${PROJECT_BINARY_DIR}/histsweep.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/histsweep.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside it as in the source tree, so that the README's links to them work where it is installed.
install(FILES ${PROJECT_SOURCE_DIR}/docs/library.md ${PROJECT_SOURCE_DIR}/docs/design.md
              ${PROJECT_SOURCE_DIR}/docs/performance.md ${PROJECT_SOURCE_DIR}/docs/purging.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The sysop's examples side by side, as the README's walkthrough names them.
install(FILES ${PROJECT_SOURCE_DIR}/examples/histsweep-minimal.conf.sample
              ${PROJECT_SOURCE_DIR}/examples/histsweep.conf.sample
              ${PROJECT_SOURCE_DIR}/examples/areas.conf.sample
              ${PROJECT_SOURCE_DIR}/examples/systemd/histsweep.service
              ${PROJECT_SOURCE_DIR}/examples/systemd/histsweep.timer
              ${PROJECT_SOURCE_DIR}/examples/cron/histsweep.crontab
              ${PROJECT_SOURCE_DIR}/examples/logrotate/histsweep.logrotate
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The library example with the CMakeLists.txt that builds it, so that
# cmake -S <docdir>/examples/library works from the installed files.
install(FILES ${PROJECT_SOURCE_DIR}/examples/library/CMakeLists.txt
              ${PROJECT_SOURCE_DIR}/examples/library/check_dupes.cpp
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/library)
