// The page's own words in both languages; field names come from the service's captions.
export const TEXTS = {
  en: {
    title: 'Kelvo remote', langHint: 'Switch the language', controls: 'Controls',
    signInTitle: 'Sign in', user: 'User', pin: 'PIN', signIn: 'Sign in',
    wrongPin: 'Wrong user or PIN.', locked: 'Too many wrong PINs: try again in a minute.',
    status: 'Processor', mode: 'Mode', link: 'Link', link_online: 'on line', link_offline: 'off line',
    link_reconnecting: 'reconnecting', role_staff: 'staff', role_technician: 'technician', role_installer: 'installer',
    volumes: 'Volumes', vol_music: 'Music Vol', vol_mic: 'Mic Vol', vol_effect: 'Effect Vol', mute: 'Mute',
    modes: 'Modes', recall: 'Recall mode', recalling: 'Recalling mode', scenes: 'Scene',
    scene_0: 'Auto', scene_1: 'Sing', scene_2: 'Disco', scene_3: 'Decode',
    curve: 'EQ curve', channel: 'Channel', curveOf: 'EQ curve of', band: 'Band', bandType: 'Type', type_0: 'Bypass', type_1: 'Peak', type_2: 'Low shelf', type_3: 'High shelf', freqCode: 'frequency code', gainCode: 'gain code',
    ch_Mic1: 'Mic 1', ch_Mic2: 'Mic 2', ch_MusicL: 'Music L', ch_MusicR: 'Music R', ch_EchoA: 'Echo A', ch_EchoB: 'Echo B',
    ch_Reverb: 'Reverb A', ch_ReverbB: 'Reverb B',
    sec_mics: 'Microphones', sec_effects: 'Echo and reverb', sec_outputs: 'Outputs (group 1)',
    done: 'Done.', refused: 'Refused:',
    refused403: 'Not allowed for your role; the control shows the processor\u2019s value again.',
    refused422: 'The processor does not take that value; the control shows its value again.',
    refused503: 'The processor is off line; nothing was changed.',
    refused504: 'The processor did not answer; the control shows the last value read.',
    schedule: 'Schedule', capsNone: 'No volume cap in force.', capLine: '{vol} at most {n}: cap \u2018{cap}\u2019 until {until}',
    nextEvent: 'Next: \u2018{event}\u2019 {when}', nextNone: 'No event to come.', eventRecall: 'recalls mode {n}',
    today: 'today', tomorrow: 'tomorrow',
    max_music: 'Music max volume', max_mic: 'Mic max volume', max_effect: 'Effect max volume',
    heldByCap: 'Held by the schedule: {vol} may not go above {n} while the cap \u2018{cap}\u2019 holds, until {until}. The control shows the processor\u2019s value again.',
    unreachable: 'The service cannot be reached.',
    serviceOff: 'Off line: the service cannot be reached. Reconnecting\u2026',
    processorOff: 'Off line: the processor does not answer. Waiting for it\u2026',
  },
  zh: {
    title: 'Kelvo 遥控', langHint: '切换语言', controls: '控制',
    signInTitle: '登录', user: '用户', pin: 'PIN 码', signIn: '登录',
    wrongPin: '用户或 PIN 码错误。', locked: 'PIN 码错误次数过多，请一分钟后再试。',
    status: '处理器', mode: '模式', link: '连接', link_online: '在线', link_offline: '离线',
    link_reconnecting: '正在重连', role_staff: '员工', role_technician: '技术员', role_installer: '安装员',
    volumes: '音量', vol_music: '音乐音量', vol_mic: '话筒音量', vol_effect: '效果音量', mute: '静音',
    modes: '模式', recall: '调用模式', recalling: '正在调用模式', scenes: '场景',
    scene_0: '自动', scene_1: '演唱', scene_2: '迪斯科', scene_3: '解码',
    curve: '均衡曲线', channel: '通道', curveOf: '均衡曲线：', band: '频段', bandType: '类型', type_0: '旁通', type_1: '峰值', type_2: '低架', type_3: '高架', freqCode: '频率代码', gainCode: '增益代码',
    ch_Mic1: '话筒 1', ch_Mic2: '话筒 2', ch_MusicL: '音乐 L', ch_MusicR: '音乐 R', ch_EchoA: '回声 A', ch_EchoB: '回声 B',
    ch_Reverb: '混响 A', ch_ReverbB: '混响 B',
    sec_mics: '话筒', sec_effects: '回声与混响', sec_outputs: '输出（第 1 组）',
    done: '完成。', refused: '被拒绝：',
    refused403: '你的权限不能修改此项；控件已恢复为处理器的值。',
    refused422: '处理器不接受该值；控件已恢复为处理器的值。',
    refused503: '处理器离线，未作任何修改。',
    refused504: '处理器没有应答；控件显示最后读到的值。',
    schedule: '时间表', capsNone: '当前没有音量上限。', capLine: '{vol}最高 {n}：上限“{cap}”，至 {until}',
    nextEvent: '下一项：“{event}” {when}', nextNone: '之后没有计划项。', eventRecall: '调用模式 {n}',
    today: '今天', tomorrow: '明天',
    max_music: '音乐最大音量', max_mic: '话筒最大音量', max_effect: '效果最大音量',
    heldByCap: '时间表限制：上限“{cap}”生效期间（至 {until}），{vol}不能高于 {n}。控件已恢复为处理器的值。',
    unreachable: '无法连接服务。',
    serviceOff: '离线：无法连接服务，正在重连……',
    processorOff: '离线：处理器没有应答，正在等待……',
  },
};

// The saved choice, else the browser's language.
export function pickLanguage() {
  try {
    const saved = localStorage.getItem('kelvo.lang');
    if (saved === 'en' || saved === 'zh') return saved;
  } catch { /* storage may be off */ }
  const langs = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en'];
  return langs.some((l) => /^zh/i.test(l)) && /^zh/i.test(langs[0]) ? 'zh' : 'en';
}

// Names for the fields the page shows, the console's own where it has the same control:
// [English, Chinese] per channel and per setting.
const CHANNELS = {
  Mic1: ['Mic 1', '话筒1'], Mic2: ['Mic 2', '话筒2'], EchoA: ['Echo A', '回声A'], EchoB: ['Echo B', '回声B'],
  Reverb: ['Reverb', '混响'], ReverbB: ['Reverb B', '备用混响'],
};
const SETTINGS = {
  Level: ['Mic Level', '话筒电平'], Feedback: ['Feedback', '反馈抑制'], EqBypass: ['EQ Bypass', '均衡旁通'],
  WetLevel: ['Level', '电平'], DryLevel: ['Direct', '直达声'], Repeat: ['Echo Repeat', '回声重复比例'],
  Delay: ['Echo Delay', '回声延时'], Time: ['Reverb Time', '混响时间'], Mute: ['Mute', '静音'],
};
const PREDELAY = { Echo: ['Echo PreDelay', '回声预延时'], Reverb: ['Reverb PreDelay', '混响预延时'] };

export function fieldLabel(field, lang) {
  const i = lang === 'zh' ? 1 : 0;
  const own = field.caption && field.caption[lang];
  if (own) return own;
  const out = /^Outputs\[(\d+)\]\[(\d+)\]\.(Mute|Mix\[(\d+)\]\.Level)$/.exec(field.path);
  if (out) {
    const name = (lang === 'zh' ? '输出' : 'Output ') + (Number(out[2]) + 1);
    const what = out[3] === 'Mute' ? SETTINGS.Mute[i] : (lang === 'zh' ? `混音${Number(out[4]) + 1}电平` : `Mix ${Number(out[4]) + 1} Level`);
    return `${name} · ${what}`;
  }
  const [channel, setting] = field.path.split('.');
  const ch = CHANNELS[channel];
  let s = SETTINGS[setting];
  if (setting === 'PreDelay') s = PREDELAY[channel.startsWith('Echo') ? 'Echo' : 'Reverb'];
  return ch && s ? `${ch[i]} · ${s[i]}` : field.path;
}
