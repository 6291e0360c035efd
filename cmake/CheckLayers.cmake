# Fails when a source file includes a header its layer may not see (docs/architecture.md).
# Run at build time (target layer_check) and as a test. SOURCE_DIR: the project's top folder.
#
# A rule: "FOLDER ! FORBIDDEN ! WHY", or "FOLDER ! FORBIDDEN ! WHY ! BESIDES". FOLDER is a
# regular expression matched against the file's path below SOURCE_DIR, FORBIDDEN one matched
# against the include's text: a quoted include as written, a system one with its angle
# brackets (<unistd.h>). BESIDES, when given, matches the paths of FOLDER the rule leaves to
# a rule of their own (docs/architecture.md says why).
set(rules
    "^app/shell/ ! ^(main|menus|runs|usb|tests|production)/ ! the shell is what the groups stand on"
    "^app/production/ ! ^(main|menus|runs|usb|tests)/ ! production stands on the shell only"
    "^app/tests/ ! ^(main|menus|runs|usb)/ ! the tests stand on production and the shell"
    "^app/(menus|runs|usb)/ ! ^main/ ! the groups are below the main menu"
    "^lib/ ! ^(models|core|host|script|window|platform|shell)/|^(device|session|device_keys)[.]h$ ! lib is below the simulator and the tools"
    "^tools/ ! ^(models|core|host|script|window|platform)/|^(device|session|device_keys)[.]h$ ! the tools share only lib/"
    "^sim/ ! ^(main|shell|menus|runs|usb|tests|production)/ ! the simulator sees only the program's platform declarations ! ^sim/program/"
    "^sim/program/ ! ^(main|menus|runs|usb|tests|production)/ ! the executables that link the program take only its shell's tables"
    "^sim/ ! [.][.]/ ! the simulator reaches the tools only through lib/"
    "^sim/core/ ! ^(models|platform|host|script|window)/|^(device|session|device_keys)[.]h$ ! core is the simulator's bottom"
    "^sim/models/ ! ^(host|script|window)/|^session[.]h$ ! models do not see the host, the runner or the window"
    "^sim/models/ ! ^(device|device_keys)[.]h$ ! models get their collaborators, not the device"
    "^sim/(platform|elf)/ ! ^(host|script|window)/|^session[.]h$ ! the platform calls do not see the host, the runner or the window"
    "^sim/script/ ! ^window/ ! the runner does not see the window"
    "^sim/host/ ! ^window/ ! host services do not see the window"
    "^sim/(core|models|platform|script)/ ! ^<(unistd|spawn|fcntl|poll|pthread|termios|dlfcn|dirent|signal)[.]h>$|^<sys/|^<netinet/|^<arpa/ ! the operating system is reached through core/host.h"
    "^sim/host/[^/]+$ ! ^<(unistd|spawn|fcntl|poll|pthread|termios|dlfcn|dirent|signal)[.]h>$|^<sys/|^<netinet/|^<arpa/ ! host services reach the operating system through the host (host/native, host/posix, host/web implement it)")
# Includes that break a rule today, each to go when its file is reworked. FILE|INCLUDE.
set(known)

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/app/*.cpp ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/lib/*.cpp ${SOURCE_DIR}/lib/*.h
    ${SOURCE_DIR}/sim/*.cpp ${SOURCE_DIR}/sim/*.h ${SOURCE_DIR}/tools/*.cpp ${SOURCE_DIR}/tools/*.h)
set(bad "")
foreach(f ${files})
    file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
        if(line MATCHES "\"([^\"]+)\"")
            set(inc "${CMAKE_MATCH_1}")
        elseif(line MATCHES "(<[^>]+>)")
            set(inc "${CMAKE_MATCH_1}")
        endif()
        foreach(rule ${rules})
            string(REPLACE " ! " ";" parts "${rule}")
            list(GET parts 0 where)
            list(GET parts 1 forbidden)
            list(GET parts 2 why)
            set(besides "")
            list(LENGTH parts n)
            if(n GREATER 3)
                list(GET parts 3 besides)
            endif()
            if(besides AND f MATCHES "${besides}")
                continue()
            endif()
            if(f MATCHES "${where}" AND inc MATCHES "${forbidden}")
                list(FIND known "${f}|${inc}" listed)
                if(listed EQUAL -1)
                    set(shown "\"${inc}\"")
                    if(inc MATCHES "^<")
                        set(shown "${inc}")
                    endif()
                    string(APPEND bad "${f}: #include ${shown} (${why})\n")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()
if(bad)
    message(FATAL_ERROR "Includes that break the layers of docs/architecture.md:\n${bad}")
endif()
