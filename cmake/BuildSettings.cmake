# Values built into the program and its libraries. Their defaults are the
# delivered values; a deployment overrides them at configure time. None of them
# is ever logged.
set(FW_SEALWORD_KEY "mwrqpvlnzhgbxcfy" CACHE STRING "16-character key of the Sealword scrambler")
set(FW_SERVICE_MODE_CODE "Zk8#pLw2!Rt5uB%mNq7*Ye3Hj9@Cx4Gv6&Fd1Ta" CACHE STRING "Access code of the model-change service mode")
set(FW_ACTIVATION_KEY_MATERIAL "7315926048271593mQpLrTwaNeKoZuYd" CACHE STRING "32 characters: 16 of IV, then 16 of key, for the activation password")
set(FW_DEFAULT_DEVICE_PASSWORD "kelpo" CACHE STRING "Default password offered on the device list page")

string(LENGTH "${FW_SEALWORD_KEY}" _fw_len)
if(NOT _fw_len EQUAL 16)
  message(FATAL_ERROR "FW_SEALWORD_KEY must be 16 characters")
endif()
string(LENGTH "${FW_ACTIVATION_KEY_MATERIAL}" _fw_len)
if(NOT _fw_len EQUAL 32)
  message(FATAL_ERROR "FW_ACTIVATION_KEY_MATERIAL must be 32 characters")
endif()

# Written as C string literals with every character escaped, so that any
# character of a value survives.
function(fw_c_literal out value)
  set(result "")
  string(LENGTH "${value}" n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last})
      string(SUBSTRING "${value}" ${i} 1 ch)
      string(HEX "${ch}" hex)
      string(APPEND result "\\x${hex}")
    endforeach()
  endif()
  set(${out} "\"${result}\"" PARENT_SCOPE)
endfunction()

fw_c_literal(FW_SEALWORD_KEY_LITERAL "${FW_SEALWORD_KEY}")
fw_c_literal(FW_SERVICE_MODE_CODE_LITERAL "${FW_SERVICE_MODE_CODE}")
fw_c_literal(FW_ACTIVATION_KEY_MATERIAL_LITERAL "${FW_ACTIVATION_KEY_MATERIAL}")
fw_c_literal(FW_DEFAULT_DEVICE_PASSWORD_LITERAL "${FW_DEFAULT_DEVICE_PASSWORD}")

set(FW_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in ${FW_GENERATED_DIR}/BuildSettings.h @ONLY)
add_library(fw_build_settings INTERFACE)
target_include_directories(fw_build_settings INTERFACE ${FW_GENERATED_DIR})
