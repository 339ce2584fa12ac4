// Edition names: pure decisions over the values the platform reports.
#pragma once
