/* The files the floors read: the reference files in the current directory,
 * as kReferenceFiles (src/gamedata/reference_files.h) lists them, then the
 * eleven result files in GAME_DIR. Plain C, so it keeps a list of its own. */
#ifndef PLEXRANK_BENCH_FLOOR_FILES_H_
#define PLEXRANK_BENCH_FLOOR_FILES_H_

enum { no_reference_files = 5, no_files = no_reference_files + 11 };

static const char* const reference_files[no_reference_files] = {
    "hullspec.dat", "beamspec.dat", "engspec.dat", "torpspec.dat", "race.nm"};

#endif /* PLEXRANK_BENCH_FLOOR_FILES_H_ */
