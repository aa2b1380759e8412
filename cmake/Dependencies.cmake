# Expat, zlib and minizip as folian::expat, folian::zlib and folian::minizip.
# A native build links Debian's packages (libexpat1-dev, zlib1g-dev, libminizip-dev). A
# cross build (Windows, Linux i686) has no such packages for its target, so it compiles
# Debian's source packages, which scripts/install-deps.sh unpacks into build/deps-src,
# with its own compiler into static libraries, as GoogleTest is (cmake/GoogleTest.cmake).
# Third-party code keeps its own warning flags: folian_warnings() is for our targets only.
option(FOLIAN_BUNDLED_DEPS "Build Expat, zlib and minizip from source instead of using the system's"
       ${CMAKE_CROSSCOMPILING})
set(FOLIAN_DEPS_SOURCE ${PROJECT_SOURCE_DIR}/build/deps-src
    CACHE PATH "Debian's expat and zlib source packages, unpacked (scripts/install-deps.sh)")

if(NOT FOLIAN_BUNDLED_DEPS)
  find_package(EXPAT)
  find_package(ZLIB)
  find_path(FOLIAN_MINIZIP_INCLUDE_DIR minizip/unzip.h)
  find_library(FOLIAN_MINIZIP_LIBRARY minizip)
  if(NOT EXPAT_FOUND OR NOT ZLIB_FOUND OR NOT FOLIAN_MINIZIP_INCLUDE_DIR OR NOT FOLIAN_MINIZIP_LIBRARY)
    message(FATAL_ERROR "Expat, zlib or minizip not found: "
                        "apt-get install libexpat1-dev zlib1g-dev libminizip-dev (or run scripts/install-deps.sh)")
  endif()
  add_library(folian_expat INTERFACE)
  target_link_libraries(folian_expat INTERFACE EXPAT::EXPAT)
  add_library(folian_zlib INTERFACE)
  target_link_libraries(folian_zlib INTERFACE ZLIB::ZLIB)
  add_library(folian_minizip INTERFACE)
  # Debian's minizip.pc puts the headers' own folder on the path: #include <unzip.h>.
  target_include_directories(folian_minizip SYSTEM INTERFACE ${FOLIAN_MINIZIP_INCLUDE_DIR}/minizip)
  target_link_libraries(folian_minizip INTERFACE ${FOLIAN_MINIZIP_LIBRARY} folian_zlib)
else()
  set(expat_dir ${FOLIAN_DEPS_SOURCE}/expat/expat)
  set(zlib_dir ${FOLIAN_DEPS_SOURCE}/zlib)
  set(minizip_dir ${zlib_dir}/contrib/minizip)
  if(NOT EXISTS ${expat_dir}/lib/xmlparse.c OR NOT EXISTS ${zlib_dir}/zlib.h OR NOT EXISTS ${minizip_dir}/unzip.c)
    message(FATAL_ERROR "Expat and zlib sources not found in ${FOLIAN_DEPS_SOURCE}: "
                        "run scripts/install-deps.sh, which unpacks Debian's source packages there")
  endif()

  # Expat's three sources, configured as Debian configures its package (XML_DTD and
  # XML_GE as 1: Debian's patches test their values, which Expat's own CMake build leaves
  # empty). Windows takes its entropy from rand_s, glibc from getrandom.
  set(expat_config ${CMAKE_BINARY_DIR}/deps/expat/expat_config.h)
  if(CMAKE_C_BYTE_ORDER STREQUAL "BIG_ENDIAN")
    set(expat_byte_order 4321)
  else()
    set(expat_byte_order 1234)
  endif()
  if(WIN32)
    set(expat_entropy "")
  else()
    set(expat_entropy "#define HAVE_GETRANDOM 1\n#define XML_DEV_URANDOM 1\n")
  endif()
  file(CONFIGURE OUTPUT ${expat_config} CONTENT
    "#define BYTEORDER ${expat_byte_order}\n#define XML_CONTEXT_BYTES 1024\n#define XML_DTD 1\n#define XML_NS 1\n${expat_entropy}")
  add_library(folian_expat STATIC ${expat_dir}/lib/xmlparse.c ${expat_dir}/lib/xmlrole.c
                                  ${expat_dir}/lib/xmltok.c)
  target_include_directories(folian_expat PRIVATE ${CMAKE_BINARY_DIR}/deps/expat)
  target_include_directories(folian_expat SYSTEM PUBLIC ${expat_dir}/lib)
  # XML_STATIC: otherwise expat.h declares the functions as imported from a DLL on Windows.
  target_compile_definitions(folian_expat PRIVATE XML_GE=1 PUBLIC XML_STATIC)

  # zlib's own CMake build also makes a shared library and examples: its sources are
  # compiled directly instead. Z_HAVE_UNISTD_H is what its configure step would find
  # (read, write, lseek for the gz functions); it changes z_off_t, so users see it too.
  add_library(folian_zlib STATIC
    ${zlib_dir}/adler32.c ${zlib_dir}/compress.c ${zlib_dir}/crc32.c ${zlib_dir}/deflate.c ${zlib_dir}/gzclose.c
    ${zlib_dir}/gzlib.c ${zlib_dir}/gzread.c ${zlib_dir}/gzwrite.c ${zlib_dir}/infback.c ${zlib_dir}/inffast.c
    ${zlib_dir}/inflate.c ${zlib_dir}/inftrees.c ${zlib_dir}/trees.c ${zlib_dir}/uncompr.c ${zlib_dir}/zutil.c)
  target_include_directories(folian_zlib SYSTEM PUBLIC ${zlib_dir})
  target_compile_definitions(folian_zlib PUBLIC Z_HAVE_UNISTD_H)

  # minizip: reading and writing zip files; on Windows also its file functions with
  # wide (UTF-16) names.
  add_library(folian_minizip STATIC ${minizip_dir}/ioapi.c ${minizip_dir}/unzip.c ${minizip_dir}/zip.c)
  if(WIN32)
    target_sources(folian_minizip PRIVATE ${minizip_dir}/iowin32.c)
  endif()
  target_include_directories(folian_minizip SYSTEM PUBLIC ${minizip_dir})
  target_link_libraries(folian_minizip PUBLIC folian_zlib)
endif()

add_library(folian::expat ALIAS folian_expat)
add_library(folian::zlib ALIAS folian_zlib)
add_library(folian::minizip ALIAS folian_minizip)
