/*
 * Builds the default loader from two lambdas that move their arguments into Git and return its
 * task.
 */
#include "features/changes/ChangesLoader.h"

#include "core/git/Git.h"

ChangesLoader ChangesLoader::git()
{
    return {[](QString dir, QString base) { return Git::changes(std::move(dir), std::move(base)); },
            [](QString dir, QString base, FileChange file) {
                return Git::diff(std::move(dir), std::move(base), std::move(file));
            }};
}
