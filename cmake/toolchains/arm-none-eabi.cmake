# The device's processor: an ARM9-class core (ARMv5TEJ, 32-bit, little-endian) with the
# bare-metal GNU toolchain and its newlib C library. Builds the device program only.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(DG_DEVICE_FLAGS "-mcpu=arm926ej-s -marm -funsigned-char -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${DG_DEVICE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${DG_DEVICE_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
