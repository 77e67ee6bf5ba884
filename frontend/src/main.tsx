// The main window's page.
import './main.css';
import { bootPage } from './lib/boot';
import { MainPage } from './pages/MainPage';

bootPage(() => <MainPage />);
