# Run by cpack after it has made the packages. CPack stamps every entry with SOURCE_DATE_EPOCH,
# but it has no setting for what changes with the machine and the file system the build is on:
# the order of the entries (the order the file system lists them in), their modes (CPack's
# staging folders and copies follow the umask of whoever builds) and the .deb's Installed-Size
# (the blocks the files take on that disk). So each package is unpacked and packed again: its
# entries sorted by name and owned by root, every folder and program 0755 and every other file
# 0644; the .deb gets Debian's own reckoning of its size, and its Built-Using field.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
set(tree "${CPACK_TOPLEVEL_DIRECTORY}/repack")
function(normalise_modes)
  execute_process(COMMAND chmod -R u=rwX,go=rX "${tree}" COMMAND_ERROR_IS_FATAL ANY)
endfunction()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  if(package MATCHES "\\.deb$")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}"
      COMMAND_ERROR_IS_FATAL ANY)
    normalise_modes()
    # As dpkg-gencontrol counts: each file's size in KiB, rounded up, and one for each folder
    # or link, starting from one for the package's own control data.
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
    string(STRIP "${control}" control)
    if(CPACK_WALKTHROUGHS_BUILT_USING)
      string(APPEND control "\nBuilt-Using: ${CPACK_WALKTHROUGHS_BUILT_USING}")
    endif()
    file(WRITE "${tree}/DEBIAN/control" "${control}\n")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -z9 --build "${tree}" "${package}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  elseif(package MATCHES "\\.tar\\.xz$")
    execute_process(COMMAND tar -xf "${package}" -C "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    normalise_modes()
    file(GLOB top RELATIVE "${tree}" "${tree}/*")
    execute_process(
      COMMAND tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu
        --mtime=@${epoch} --clamp-mtime --use-compress-program=xz\ -9\ -T1
        -cf "${package}" -C "${tree}" ${top}
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
