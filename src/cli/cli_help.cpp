/*
 * Holds velmo-cli's usage text, Chinese first and then English, for every subcommand, option, the
 * Ctrl+C behaviour and the exit statuses. The option names match those registered in
 * cli_arguments.cpp, and the numbers 0 to 4 match ExitStatus.
 */
#include "cli/cli_help.h"

namespace velmo {

std::string_view cliHelpText() {
    // A raw literal with the "help" delimiter keeps quotes, backslashes and line breaks as
    // written. It has static storage, so the returned view stays valid for the whole program, and
    // the final line break before the closing delimiter gives the trailing newline the header
    // promises.
    return R"help(用法 / Usage:
  velmo-cli check [--texts 文件] [--interval 毫秒] [--only 文件] [--remark] [--yes]
                  [--resume | --restart] [--json 文件|-] [--csv 文件] [--demo]
  velmo-cli history [--json] [编号]
  velmo-cli export [编号] [--csv 文件] [--fans] [--zombies]

check    扫码登录（终端里显示二维码），读取好友列表，给每位好友（或 --only 名单里的好友）
         发一条消息，根据微信的提示找出删除或拉黑你的好友（僵尸粉）。
  --texts 文件     发送的内容，格式同运行目录的“群发信息.txt”（默认用它）
  --interval 毫秒  好友之间的间隔，默认 1000
  --only 文件      只检测名单里的好友（“导入名单”读的格式，如 僵尸列表.txt）
  --remark         检测结束后给僵尸粉编号备注
  --yes            所有“是/否”问题都回答“是”
  --resume         上次检测未完成时继续它；--restart 重新开始
  --json 文件|-    把结果写成 JSON（- 为标准输出）
  --csv 文件       把好友列表写成与“导出表格(CSV)”相同的 好友列表.csv
  --demo           启动模拟的微信服务，不需要微信帐号就能试用
history  列出“检测记录”，最新的在前；给出编号时列出那次的僵尸粉；--json 输出 JSON
export   把一次检测（默认最新的一次）导出：--csv 文件 写好友列表表格，--fans、--zombies
         在运行目录写 粉丝列表.txt、僵尸列表.txt，与窗口导出的相同

check    logs in by QR code (drawn in the terminal), reads the friend list, texts every
         friend (or those named by --only) and finds those who deleted or blocked you
         from the service's notices ("zombie fans").
  --texts FILE     what to send, in the format of the run directory's 群发信息.txt (the default)
  --interval MS    time between friends, default 1000
  --only FILE      check only the friends this name list names (the format "导入名单" reads)
  --remark         give the zombies numbered remarks at the end
  --yes            answer yes to every yes/no question
  --resume         go on with an unfinished earlier check; --restart starts afresh
  --json FILE|-    write the results as JSON (- for standard output)
  --csv FILE       write the friend list as "导出表格(CSV)" writes 好友列表.csv
  --demo           start the simulated WeChat service: try it all without an account
history  lists the checks of "检测记录", newest first; with an id, that check's zombies;
         --json writes JSON
export   exports one check (the newest by default): --csv FILE the friend sheet, --fans and
         --zombies write 粉丝列表.txt and 僵尸列表.txt into the run directory, as the window does

Ctrl+C 停止检测（已有的结果保存在检测记录中），再按一次立即退出。
Ctrl+C stops a check (the journal keeps what was found); a second one ends at once.

退出状态 / Exit status:
  0 完成 / done   3 用户停止 / stopped by the user   4 每日上限或冷却 / daily cap or cool-down
  2 服务拒绝登录或结束了会话 / the service refused the login or ended the session
  1 其他错误 / anything else

运行目录、设置和环境变量与窗口程序 velmo 相同。
Run directory, settings and environment variables are those of the window, velmo.
)help";
}

}  // namespace velmo
