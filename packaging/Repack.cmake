# Run by cpack after it has made the packages. CPack stamps every entry with SOURCE_DATE_EPOCH
# and takes its directory modes from CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS, but it has no
# setting for two things that change with the file system the build is on: the order of the
# entries (the order the file system lists them in) and the .deb's Installed-Size (the blocks
# the files take on that disk). So each package is unpacked and packed again with its entries
# sorted by name and owned by root, and the .deb gets Debian's own reckoning of its size. The
# one folder CPack makes itself, the top one, is given the mode of the others.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
set(folderMode ${CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(tree "${CPACK_TOPLEVEL_DIRECTORY}/repack")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}"
      COMMAND_ERROR_IS_FATAL ANY)
    # As dpkg-gencontrol counts: each file's size in KiB, rounded up; one for anything else.
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${tree}" "${tree}/*")
    set(kib 1)
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^DEBIAN(/|$)")
        continue()
      endif()
      if(IS_SYMLINK "${tree}/${entry}" OR IS_DIRECTORY "${tree}/${entry}")
        math(EXPR kib "${kib} + 1")
      else()
        file(SIZE "${tree}/${entry}" bytes)
        math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
      endif()
    endforeach()
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kib}" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
    file(CHMOD "${tree}" PERMISSIONS ${folderMode})
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -z9 --build "${tree}" "${package}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  elseif(package MATCHES "\\.tar\\.xz$")
    execute_process(COMMAND tar -xf "${package}" -C "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB top RELATIVE "${tree}" "${tree}/*")
    file(CHMOD "${tree}/${top}" PERMISSIONS ${folderMode})
    execute_process(
      COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu
        --mtime=@${epoch} --clamp-mtime --use-compress-program=xz\ -9\ -T1
        -cf "${package}" -C "${tree}" ${top}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
