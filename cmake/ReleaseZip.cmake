# The release zip of the Windows build: cmake --build --preset windows --target package
# makes vek-firewall-<version>-win64.zip holding the .exe (stripped), its
# SHA-256 (vek-firewall.exe.sha256), the
# readme files and a sample ip.txt, all at the top of the zip, since Explorer's
# "Extract All" already makes a folder named after the zip.

# Notepad shows a text file right when its line ends are CR LF, and reads it as
# UTF-8 whatever the system's code page when it starts with a byte order mark.
string(ASCII 239 187 191 utf8_bom)
set(release_text ${PROJECT_BINARY_DIR}/release)
foreach(name README-zh.txt README-en.txt ip.txt)
  set(source ${PROJECT_SOURCE_DIR}/packaging/windows/${name})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  if(name MATCHES "^README")
    set(text "${utf8_bom}${text}")
  endif()
  file(CONFIGURE OUTPUT ${release_text}/${name} CONTENT "${text}" @ONLY NEWLINE_STYLE CRLF)
endforeach()

install(TARGETS vek-firewall RUNTIME DESTINATION .)
# vek-firewall.exe.sha256: the SHA-256 of the .exe as the zip holds it
# (stripped, which installing it has done by now), in sha256sum's form, so
# that a copy on a host can be checked (examples/ansible does).
install(CODE [[
  set(vek_exe "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/vek-firewall.exe")
  file(SHA256 "${vek_exe}" vek_sum)
  file(WRITE "${vek_exe}.sha256" "${vek_sum}  vek-firewall.exe\n")
]])
install(FILES ${release_text}/README-zh.txt ${release_text}/README-en.txt ${release_text}/ip.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vek-firewall)
set(CPACK_PACKAGE_VENDOR Vek)
set(CPACK_PACKAGE_FILE_NAME vek-firewall-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
