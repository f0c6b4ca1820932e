# Runs the game binary the way scripts and players do and checks exit codes and output.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run expected_code)
  execute_process(COMMAND ${GAME} ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 60)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "'${ARGN}' exited ${code}, expected ${expected_code}\n${out}\n${err}")
  endif()
  set(last_out "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_in text)
  string(FIND "${last_out}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected '${text}' in:\n${last_out}")
  endif()
endfunction()

run(0 --help)
expect_in("--data-dir")
run(2 --no-such-flag)
expect_in("unknown option")
run(2 --frames abc)
expect_in("Usage:")
run(2 --headless --data-dir "${WORK}/data" --scene NoSuchScene)
expect_in("no scene named 'NoSuchScene'")

# First start: defaults are loaded and written.
run(0 --headless --data-dir "${WORK}/data" --frames 5)
expect_in("Loaded progress")
expect_in("level 1, coins 11000")
expect_in("characters 1/3 unlocked")
if(NOT EXISTS "${WORK}/data/SaveData.sav")
  message(FATAL_ERROR "no save file written in ${WORK}/data")
endif()
# Second start reads the same file back.
run(0 --headless --data-dir "${WORK}/data" --seconds 0.5)
expect_in("Game save file successfully loaded from")

# Scripted input: a bad timeline is a usage error naming the entry; a good one plays.
file(WRITE "${WORK}/bad-input.json" "[{\"frame\": 1, \"key\": \"Shfit\", \"down\": true}]")
run(2 --headless --data-dir "${WORK}/data" --frames 2 --input "${WORK}/bad-input.json")
expect_in("unknown key name 'Shfit'")
file(WRITE "${WORK}/input.json" "[{\"frame\": 1, \"key\": \"E\", \"down\": true}]")
run(0 --headless --data-dir "${WORK}/data" --frames 2 --input "${WORK}/input.json")
expect_in("Scripted input: 1 entries")

# Start-up reaches the main menu on its own; button presses by name go on into gameplay.
run(0 --headless --data-dir "${WORK}/data" --seconds 5)
expect_in("Scene MainMenu loaded")
# Without a backend the daily reward's internet notice covers the menu until it is closed.
file(WRITE "${WORK}/menus.json"
     "[{\"click\": \"CloseButton\"}, {\"time\": 0.5, \"click\": \"LevelsButton\"}, {\"click\": \"LevelNextButton\"}, {\"click\": \"PlayLevel\"}]")
run(0 --headless --data-dir "${WORK}/data" --seconds 30 --input "${WORK}/menus.json")
expect_in("Scripted click: PlayLevel")
expect_in("Scene GamePlay loaded")

# The autoplay plays a day from a fresh start and says how it went; the next start finds the
# day after it saved. A day out of range is a usage error.
run(0 --headless --data-dir "${WORK}/fresh" --autoplay --day 2 --seed 1)
expect_in("day 2: won in ")
run(0 --headless --data-dir "${WORK}/fresh" --frames 2)
expect_in("level 3, coins")
run(2 --headless --data-dir "${WORK}/fresh" --autoplay --day 11)
expect_in("--day needs a day from 1 to 10")
run(2 --headless --data-dir "${WORK}/fresh" --day 3)
expect_in("--day goes with --autoplay")

# Ad profiles: a known preset runs, an unknown one is a usage error listing the presets.
run(0 --headless --data-dir "${WORK}/data" --frames 2 --ad-profile flaky)
run(2 --headless --data-dir "${WORK}/data" --frames 2 --ad-profile nonsense)
expect_in("no profile named 'nonsense'")
