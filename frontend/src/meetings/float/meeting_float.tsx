// The meeting recording bar (its views come with the meeting windows).
import '../../small.css';
import { bootPage } from '../../lib/boot';
import { SmallWindow } from '../../pages/SmallWindow';

bootPage(() => <SmallWindow titleKey="small.meetingFloat" />);
