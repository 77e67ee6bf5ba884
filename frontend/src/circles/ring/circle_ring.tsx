// The incoming-call window (its views come with the circle windows).
import '../../small.css';
import { bootPage } from '../../lib/boot';
import { SmallWindow } from '../../pages/SmallWindow';

bootPage(() => <SmallWindow titleKey="small.ring" />);
