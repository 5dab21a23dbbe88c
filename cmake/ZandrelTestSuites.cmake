# Run by ctest before it runs a test program's tests (see
# zandrel_test_suites in ZandrelTargets.cmake): asks the program for its
# GoogleTest cases, and registers one ctest test per suite, which runs the
# whole suite in one process. The suites listed in ZANDREL_SUITES_LONG take
# long enough that ctest balances its jobs better with one test per case,
# started before the others; each of those runs in a process of its own, as
# every case does when ZANDREL_SUITES_EACH_CASE is on.
#
# Set by the caller: ZANDREL_SUITES_PROGRAM (the test program),
# ZANDREL_SUITES_TARGET (its name, the tests' prefix), ZANDREL_SUITES_LIST
# (the file of tests this writes), ZANDREL_SUITES_DIR (their working
# folder), ZANDREL_SUITES_TIMEOUT (seconds for one case),
# ZANDREL_SUITES_LONG and ZANDREL_SUITES_ENVIRONMENT (lists),
# ZANDREL_SUITES_EACH_CASE (on or off).

# ctest reads this without the project's policies (include keeps them to
# this file).
cmake_policy(VERSION 3.16)

function(zandrel_quote_arg out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "$" "\\$" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# Writes the list file from the program's --gtest_list_tests.
function(zandrel_write_suite_list)
  execute_process(COMMAND "${ZANDREL_SUITES_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${ZANDREL_SUITES_DIR}"
    TIMEOUT 60
    RESULT_VARIABLE result
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ZANDREL_SUITES_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
  endif()
  # One line per suite ("Suite." or "Prefix/Suite.", maybe with a comment
  # on its type parameter) followed by its cases, indented by two spaces.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        # A disabled suite is a child another test starts, never run alone.
        set(suite "")
      else()
        list(APPEND suites "${suite}")
        set(cases_${suite} "")
      endif()
    elseif(suite AND line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$")
      set(case "${CMAKE_MATCH_1}")
      if(NOT case MATCHES "^DISABLED_")
        list(APPEND cases_${suite} "${case}")
      endif()
    endif()
  endforeach()

  zandrel_quote_arg(program "${ZANDREL_SUITES_PROGRAM}")
  zandrel_quote_arg(dir "${ZANDREL_SUITES_DIR}")
  zandrel_quote_arg(environment "${ZANDREL_SUITES_ENVIRONMENT}")
  set(content "")
  foreach(suite IN LISTS suites)
    list(LENGTH cases_${suite} count)
    if(count EQUAL 0)
      continue()
    endif()
    if(ZANDREL_SUITES_EACH_CASE OR suite IN_LIST ZANDREL_SUITES_LONG)
      set(runs "")
      foreach(case IN LISTS cases_${suite})
        list(APPEND runs "${suite}.${case}")
      endforeach()
      set(timeout ${ZANDREL_SUITES_TIMEOUT})
      # Without a record of earlier runs ctest starts the tests of highest
      # cost first: the long ones, so that no long case is left to run alone
      # at the end.
      if(suite IN_LIST ZANDREL_SUITES_LONG)
        set(cost 1000)
      else()
        set(cost 1)
      endif()
    else()
      set(runs "${suite}.*")
      # Each case may take what it took alone; a stuck suite is still
      # stopped within ten minutes more than a stuck case.
      math(EXPR timeout "${ZANDREL_SUITES_TIMEOUT} * ${count}")
      math(EXPR cap "${ZANDREL_SUITES_TIMEOUT} + 600")
      if(timeout GREATER cap)
        set(timeout ${cap})
      endif()
      # After the long ones, larger suites first: the number of cases is
      # the estimate at hand.
      set(cost ${count})
    endif()
    foreach(run IN LISTS runs)
      string(REPLACE ".*" "" name "${ZANDREL_SUITES_TARGET}.${run}")
      zandrel_quote_arg(quoted_name "${name}")
      zandrel_quote_arg(filter "--gtest_filter=${run}")
      string(APPEND content "add_test(${quoted_name} ${program} ${filter})\n")
      string(APPEND content "set_tests_properties(${quoted_name} PROPERTIES WORKING_DIRECTORY ${dir}"
        " TIMEOUT ${timeout} COST ${cost}")
      if(ZANDREL_SUITES_ENVIRONMENT)
        string(APPEND content " ENVIRONMENT ${environment}")
      endif()
      string(APPEND content ")\n")
    endforeach()
  endforeach()
  file(WRITE "${ZANDREL_SUITES_LIST}" "${content}")
endfunction()

if(NOT EXISTS "${ZANDREL_SUITES_PROGRAM}")
  # Not built: one test that fails and says so, as a missing program would.
  add_test("${ZANDREL_SUITES_TARGET}_NOT_BUILT" "${ZANDREL_SUITES_PROGRAM}")
  return()
endif()
if(NOT EXISTS "${ZANDREL_SUITES_LIST}" OR "${ZANDREL_SUITES_PROGRAM}" IS_NEWER_THAN "${ZANDREL_SUITES_LIST}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${ZANDREL_SUITES_LIST}"
   OR "${CMAKE_PARENT_LIST_FILE}" IS_NEWER_THAN "${ZANDREL_SUITES_LIST}")
  zandrel_write_suite_list()
endif()
include("${ZANDREL_SUITES_LIST}")
