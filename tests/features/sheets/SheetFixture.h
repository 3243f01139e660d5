#pragma once

#include "FakeGh.h"
#include "RepoFixture.h"
#include "TestIsolation.h"

#include "core/shell/LoginEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

