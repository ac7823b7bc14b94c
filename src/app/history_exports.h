// The journal's runs and zombies as the files the history window exports.
#pragma once

#include <string>
#include <vector>

#include "history/run_history.h"

namespace velmo {

// 检测记录.csv: a header row, then a row per run, as the window lists them; UTF-8 with its mark.
std::string runHistoryCsv(const std::vector<RunSummary>& runs);
// 僵尸粉记录.csv: 开始, 微信名称, 备注名称 (when the run began), 类型, 所给备注.
std::string zombieHistoryCsv(const std::vector<RunZombie>& zombies);

}  // namespace velmo
