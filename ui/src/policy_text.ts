import { formatHours } from './format';
import type { AgentPolicy } from './snapshot';

export interface PolicyItem {
  title: string;
  detail: string;
}

const hasLimit = (seconds: number | null) => seconds !== null && seconds > 0;

function screenshotsDetail(policy: AgentPolicy): string {
  const max = policy.screenshotsPerSlot;
  if (max === 0) return 'No screenshots are taken.';
  const min = policy.screenshotsPerSlotMin;
  const count =
    min === max
      ? `${max} screenshot${max === 1 ? '' : 's'} of every monitor in each 10-minute slot, at unpredictable moments.`
      : `${min} to ${max} screenshots of every monitor in each 10-minute slot, at unpredictable moments.`;
  const blur = policy.screenshotBlur ? 'They are blurred on your computer before upload.' : 'They are not blurred.';
  return `${count} ${blur}`;
}

const APPS_DETAIL: Record<AgentPolicy['appTracking'], string> = {
  OFF: 'Apps are not recorded.',
  APPS: 'The apps you use while the timer runs, and for how long.',
  APPS_AND_SITES: 'The apps and websites you use while the timer runs, and for how long.',
};

// "Daily limit 8 h, weekly limit 40 h; the timer stops at the limit", or null
// when the policy sets no limit.
export function limitsLine(policy: AgentPolicy): string | null {
  const parts: string[] = [];
  if (hasLimit(policy.dailyLimitSeconds)) parts.push(`daily limit ${formatHours(policy.dailyLimitSeconds!)}`);
  if (hasLimit(policy.weeklyLimitSeconds)) parts.push(`weekly limit ${formatHours(policy.weeklyLimitSeconds!)}`);
  if (parts.length === 0) return null;
  const line = `${parts.join(', ')}; the timer stops at the limit`;
  return line.charAt(0).toUpperCase() + line.slice(1);
}

// What the policy screen lists, in its order.
export function policyItems(policy: AgentPolicy): PolicyItem[] {
  const items: PolicyItem[] = [
    {
      title: 'Time tracking',
      detail: policy.trackingEnabled
        ? 'Time is recorded only while your timer is running.'
        : 'Time tracking is turned off for you.',
    },
    { title: 'Screenshots', detail: screenshotsDetail(policy) },
    {
      title: 'Keyboard & mouse',
      detail: policy.recordActivity
        ? 'Whether the keyboard or mouse was used in each second, and how many keys and clicks. Never which keys you typed.'
        : 'Keyboard and mouse activity is not recorded.',
    },
    { title: 'Apps', detail: APPS_DETAIL[policy.appTracking] ?? APPS_DETAIL.OFF },
    {
      title: 'Window titles',
      detail: policy.captureWindowTitles ? 'The title of the window in front.' : 'Window titles are not recorded.',
    },
    {
      title: 'Idle time',
      detail:
        policy.idleTimeoutSeconds === null
          ? 'You are never asked about idle time.'
          : `After ${Math.round(policy.idleTimeoutSeconds / 60)} minutes without input you are asked whether to keep or discard the idle time.`,
    },
  ];
  if (policy.appTracking === 'APPS_AND_SITES') {
    items.push({
      title: 'Websites',
      detail: policy.siteDetail === 'FULL_URL' ? 'Sites: full page address' : 'Sites: domain only',
    });
  }
  const limits = limitsLine(policy);
  if (limits) items.push({ title: 'Limits', detail: limits });
  return items;
}

// The dashed box shown before any screenshot exists.
export function screenshotsPlanText(policy: AgentPolicy): string {
  const max = policy.screenshotsPerSlot;
  if (max === 0) return 'Screenshots are off for you';
  const min = policy.screenshotsPerSlotMin;
  const rate = min === max ? `${max} per 10 minutes` : `${min}–${max} per 10 minutes`;
  return `Screenshots are taken at random moments while tracking (${rate}${policy.screenshotBlur ? ', blurred' : ''})`;
}
